#include "app/early_start.h"

#include "core/jobs.h"
#include "ui_kit/fonts.h"

namespace launcher {

namespace {

// Runs `work` on a thread; the future holds its result. The thread keeps its promise, so an
// abandoned start-up (no window after all) leaves nothing dangling.
template <class T, class Work> std::future<T> run_on_thread(Work work) {
    auto promise = std::make_shared<std::promise<T>>();
    std::future<T> result = promise->get_future();
    spawn_job([promise, work = std::move(work)]() mutable { promise->set_value(work()); });
    return result;
}

} // namespace

void EarlyStart::decode(const std::vector<std::span<const std::uint8_t>>& images) {
    for (std::span<const std::uint8_t> bytes : images)
        decodes_.push_back({bytes, run_on_thread<std::optional<platform::RgbaImage>>([bytes] {
                                       return platform::decode_image(bytes);
                                   }).share()});
}

void EarlyStart::bake_fonts(float scale) {
    fonts_ = run_on_thread<std::unique_ptr<ImFontAtlas>>([scale] {
        auto atlas = std::make_unique<ImFontAtlas>();
        ui_kit::build_fonts(*atlas, scale);
        return atlas;
    });
}

const platform::RgbaImage* EarlyStart::image(std::span<const std::uint8_t> bytes) {
    for (const Decode& d : decodes_) {
        if (d.bytes.data() != bytes.data() || d.bytes.size() != bytes.size()) continue;
        const std::optional<platform::RgbaImage>& decoded = d.image.get();
        return decoded ? &*decoded : nullptr;
    }
    return nullptr;
}

std::unique_ptr<ImFontAtlas> EarlyStart::take_fonts() {
    if (!fonts_.valid()) return nullptr;
    return fonts_.get();
}

} // namespace launcher
