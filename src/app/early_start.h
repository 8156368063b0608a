#pragma once
// Start-up work that needs no window: the embedded art decoded and the fonts baked on worker threads
// while the main thread brings up the window system and the GL context, which on a software
// renderer is most of the time before the first frame.
#include "platform/image.h"
#include "ui_kit/textures.h"

#include <imgui.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <span>
#include <vector>

namespace launcher {

class EarlyStart {
  public:
    // Starts decoding each of `images` on a thread of its own. With `upload_later`, texture() hands
    // out a placeholder at once and the picture is neither decoded nor uploaded before the first
    // frame (decode_later(), upload_decoded()): on two cores its decode would take the time the
    // window system and GL need, and uploading it to a software renderer costs as much as a frame.
    // Such a picture is kept only as large as it is drawn, when told so before its decode starts.
    void decode(const std::vector<std::span<const std::uint8_t>>& images, bool upload_later);
    // Starts the decodes held back for after the first frame.
    void decode_later();
    // Starts baking the launcher's fonts at `scale` into an atlas of their own: restored from
    // `cache` when it holds them, else baked and then kept there.
    void bake_fonts(float scale, const std::optional<std::filesystem::path>& cache = std::nullopt);
    // The same before the display's scale is known: at the scale `cache` was baked at, or at
    // `likely_scale` where nothing is kept yet (a first start), and again at the scale that
    // fonts_scale_known() then gives where it differs. The window system's start takes as long as
    // a quarter of a bake.
    void bake_fonts_ahead(float likely_scale, const std::optional<std::filesystem::path>& cache);
    void fonts_scale_known(float scale);

    // Tells a picture held back the pixels it covers (texture() does too): its decode keeps only that
    // (platform::decode_image_covering). The first size told holds; none once its decode started.
    void keep_at(std::span<const std::uint8_t> bytes, platform::ImageSize kept);
    // The decoded image of `bytes` (waits for it, starting it if it was held back); null when it
    // was not asked for here or did not decode.
    const platform::RgbaImage* image(std::span<const std::uint8_t> bytes);
    // The baked atlas (waits for it); null when no bake was started. After bake_fonts_ahead, only
    // once the scale is known.
    std::unique_ptr<ImFontAtlas> take_fonts();

    // The texture of `bytes` covering `kept` pixels (empty: all of it): uploaded now, or for a
    // picture to upload later one pixel of `placeholder` (its size the picture's as it will be kept,
    // so it is laid out as the picture will be). Nothing when it was not started here or did not decode.
    using Rgba = std::array<std::uint8_t, 4>;
    std::optional<ui_kit::Texture> texture(std::span<const std::uint8_t> bytes, Rgba placeholder,
                                           platform::ImageSize kept = {});
    // Uploads each picture decoded by now into its placeholder; true once none is left to wait for.
    // A picture that does not decode keeps its placeholder. Call it after decode_later().
    bool upload_decoded();

  private:
    struct Decode {
        std::span<const std::uint8_t> bytes;
        std::shared_future<std::optional<platform::RgbaImage>> image; // invalid while held back
        bool upload_later = false;
        std::optional<ui_kit::Texture> placeholder; // handed out, the picture not yet in it
        platform::ImageSize kept;                   // what the decode keeps; empty: all of it
    };
    Decode* find(std::span<const std::uint8_t> bytes);
    static void start(Decode& d);
    std::vector<Decode> decodes_;
    std::future<std::unique_ptr<ImFontAtlas>> fonts_;
    std::shared_ptr<std::promise<float>> fonts_scale_; // until told
};

} // namespace launcher
