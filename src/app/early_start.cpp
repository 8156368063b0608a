/*
 * Decodes pictures and bakes fonts on worker threads and passes the results through futures, while
 * textures are created and filled on the caller's thread. A picture wanted at once starts decoding
 * in decode(); one held back waits for decode_later() or for image() to need its pixels. Until
 * then texture() gives out a placeholder, which repeated calls of upload_decoded() fill. The font
 * worker prepares an atlas at a guessed scale, then waits for fonts_scale_known() before
 * take_fonts() can return.
 */
#include "app/early_start.h"

#include "core/jobs.h"
#include "platform/files.h"
#include "ui_kit/font_atlas_cache.h"
#include "ui_kit/fonts.h"

#include <chrono>

namespace launcher {

namespace {

// Runs `work` on a thread; the future holds its result. The thread keeps its promise, so an
// abandoned start-up (no window after all) leaves nothing dangling.
template <class T, class Work> std::future<T> run_on_thread(Work work) {
    // The future of a plain promise does not block in its destructor, as one from std::async
    // would.
    auto promise = std::make_shared<std::promise<T>>();
    std::future<T> result = promise->get_future();
    spawn_start_up_work([promise, work = std::move(work)]() mutable { promise->set_value(work()); });
    return result;
}

} // namespace

void EarlyStart::start(Decode& d) {
    // A valid future means the decode has been started, so repeated calls start it once. The
    // thread gets copies of the span and the size, not the entry, because decodes_ may move its
    // entries as it grows; the picture's bytes must outlive the decode.
    if (d.image.valid()) return;
    d.image = run_on_thread<std::optional<platform::RgbaImage>>([bytes = d.bytes, kept = d.kept] {
                  if (kept.width > 0 && kept.height > 0) return platform::decode_image_covering(bytes, kept);
                  return platform::decode_image(bytes);
              }).share();
}

void EarlyStart::keep_at(std::span<const std::uint8_t> bytes, platform::ImageSize kept) {
    Decode* d = find(bytes);
    if (!d || d->image.valid() || d->kept.width > 0) return;
    d->kept = kept;
}

void EarlyStart::decode(const std::vector<std::span<const std::uint8_t>>& images, bool upload_later) {
    for (std::span<const std::uint8_t> bytes : images) {
        Decode d;
        d.bytes = bytes;
        d.upload_later = upload_later;
        if (!upload_later) start(d);
        decodes_.push_back(std::move(d));
    }
}

void EarlyStart::decode_later() {
    for (Decode& d : decodes_)
        start(d);
}

void EarlyStart::bake_fonts(float scale, const std::optional<std::filesystem::path>& cache) {
    bake_fonts_ahead(scale, cache);
    fonts_scale_known(scale);
}

void EarlyStart::bake_fonts_ahead(float likely_scale, const std::optional<std::filesystem::path>& cache) {
    auto promise = std::make_shared<std::promise<std::unique_ptr<ImFontAtlas>>>();
    fonts_ = promise->get_future();
    fonts_scale_ = std::make_shared<std::promise<float>>();
    spawn_start_up_work([promise, likely_scale, cache, known = fonts_scale_->get_future().share()] {
        std::optional<std::string> kept;
        if (cache) kept = platform::read_file_text(*cache);
        // Restores the kept copy at `scale`, or bakes the fonts at it; what to keep when baked.
        const auto make = [&](ImFontAtlas& atlas, float scale) {
            if (kept && ui_kit::restore_fonts(atlas, scale, *kept)) return std::string();
            ui_kit::build_fonts(atlas, scale);
            return cache ? ui_kit::font_atlas_bytes(atlas, scale) : std::string();
        };
        // One thread does both bakes, one after the other: the fonts' registry is the last bake's.
        float ahead = likely_scale;
        // The kept copy's own scale wins over the guess. With a copy kept at 1.5 and a guess of
        // 1.0 the first pass works at 1.5; if the scale told is then 1.25, a second pass replaces
        // both the atlas and what is to be kept.
        if (kept) ahead = ui_kit::kept_fonts_scale(*kept).value_or(likely_scale);
        auto atlas = std::make_unique<ImFontAtlas>();
        std::string keep = make(*atlas, ahead);
        float scale = ahead;
        try {
            // Blocks until the scale is told. Destroying the unused promise breaks it, and get()
            // then throws the future_error caught below.
            scale = known.get();
        } catch (const std::future_error&) { // the window never came: nothing to bake for
            promise->set_value(nullptr);
            return;
        }
        if (scale != ahead) {
            atlas = std::make_unique<ImFontAtlas>();
            keep = make(*atlas, scale);
        }
        promise->set_value(std::move(atlas));
        // Kept after the window has its fonts; a copy that cannot be written is baked again next time.
        if (!keep.empty()) {
            // keep is filled only when a cache path was given, so the path can be dereferenced
            // here.
            std::error_code ec;
            std::filesystem::create_directories(cache->parent_path(), ec);
            (void)platform::write_file_atomically(*cache, keep);
        }
    });
}

void EarlyStart::fonts_scale_known(float scale) {
    if (!fonts_scale_) return;
    fonts_scale_->set_value(scale);
    // Dropping the promise makes a second call return early; a second set_value on it would throw.
    fonts_scale_.reset();
}

// Matches the address and length of the bytes, not their content, so callers must pass the same
// span they gave decode(). The pointer returned holds only until decode() adds entries.
EarlyStart::Decode* EarlyStart::find(std::span<const std::uint8_t> bytes) {
    for (Decode& d : decodes_)
        if (d.bytes.data() == bytes.data() && d.bytes.size() == bytes.size()) return &d;
    return nullptr;
}

const platform::RgbaImage* EarlyStart::image(std::span<const std::uint8_t> bytes) {
    Decode* d = find(bytes);
    if (!d) return nullptr;
    start(*d);
    const std::optional<platform::RgbaImage>& decoded = d->image.get();
    return decoded ? &*decoded : nullptr;
}

std::unique_ptr<ImFontAtlas> EarlyStart::take_fonts() {
    if (!fonts_.valid()) return nullptr;
    // get() empties the future, so the atlas is handed over once and a second call returns null.
    return fonts_.get();
}

std::optional<ui_kit::Texture> EarlyStart::texture(std::span<const std::uint8_t> bytes, Rgba placeholder,
                                                   platform::ImageSize kept) {
    Decode* d = find(bytes);
    if (!d) return std::nullopt;
    if (!d->upload_later) {
        const platform::RgbaImage* decoded = image(bytes);
        if (!decoded) return std::nullopt;
        if (kept.width > 0 && kept.height > 0) {
            const std::optional<platform::RgbaImage> cut = platform::cover_image(*decoded, kept);
            if (!cut) return std::nullopt;
            return ui_kit::upload_rgba_texture(cut->pixels.data(), cut->width, cut->height);
        }
        return ui_kit::upload_rgba_texture(decoded->pixels.data(), decoded->width, decoded->height);
    }
    keep_at(bytes, kept);
    std::optional<platform::ImageSize> size = platform::read_image_size(bytes);
    if (!size) return std::nullopt;
    // The entry's size counts here, not the argument: an earlier keep_at() wins, and a decode
    // already started without a size keeps the whole picture. The layout thus matches the pixels
    // that arrive later.
    if (d->kept.width > 0 && d->kept.height > 0) size = platform::covering_size(*size, d->kept);
    d->placeholder = ui_kit::upload_rgba_texture(placeholder.data(), 1, 1);
    if (!d->placeholder) return std::nullopt;
    ui_kit::Texture shown = *d->placeholder;
    // Only the copy handed out takes the picture's size; the stored placeholder still describes
    // one pixel.
    shown.width = size->width;
    shown.height = size->height;
    return shown;
}

bool EarlyStart::upload_decoded() {
    bool waiting = false;
    for (Decode& d : decodes_) {
        if (!d.placeholder) continue;
        // Validity is tested first because waiting on an invalid future is undefined. The zero
        // timeout only polls, so a frame is not held up, and a picture still held back counts as
        // waiting.
        if (!d.image.valid() || d.image.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            waiting = true;
            continue;
        }
        if (const std::optional<platform::RgbaImage>& decoded = d.image.get())
            (void)ui_kit::write_rgba_texture(d.placeholder, decoded->pixels.data(), decoded->width,
                                             decoded->height);
        // Cleared even when the decode failed, so that picture is not waited for again.
        d.placeholder.reset();
    }
    return !waiting;
}

} // namespace launcher
