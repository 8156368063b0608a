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
    EarlyStart() = default;
    EarlyStart(const EarlyStart&) = delete;
    EarlyStart& operator=(const EarlyStart&) = delete;
    ~EarlyStart();

    // Starts decoding each of `images` on a thread of its own. With `upload_later`, texture() hands
    // out a placeholder at once and the picture goes in after the first frame (upload_decoded()):
    // uploading a large picture to a software renderer takes as long as drawing a frame. Such a
    // picture is then kept only as large as texture() says it is drawn: its thread waits to be told.
    void decode(const std::vector<std::span<const std::uint8_t>>& images, bool upload_later);
    // Starts baking the launcher's fonts at `scale` into an atlas of their own: restored from
    // `cache` when it holds them, else baked and then kept there.
    void bake_fonts(float scale, const std::optional<std::filesystem::path>& cache = std::nullopt);

    // Tells the thread of a picture to upload later the pixels it covers (texture() does too): it
    // keeps only that, the first size it is told. Nothing for a picture it was not given to upload later.
    void keep_at(std::span<const std::uint8_t> bytes, platform::ImageSize kept);
    // The decoded image of `bytes` (waits for it), whole unless a size was told before;
    // null when it was not started or did not decode.
    const platform::RgbaImage* image(std::span<const std::uint8_t> bytes);
    // The baked atlas (waits for it); null when no bake was started.
    std::unique_ptr<ImFontAtlas> take_fonts();

    // The texture of `bytes` covering `kept` pixels (platform::decode_image_covering; empty: all of
    // it): uploaded now, or for a picture to upload later one pixel of `placeholder` (its size the
    // picture's, so it is laid out as the picture will be). Nothing when it was not started here or
    // did not decode.
    using Rgba = std::array<std::uint8_t, 4>;
    std::optional<ui_kit::Texture> texture(std::span<const std::uint8_t> bytes, Rgba placeholder,
                                           platform::ImageSize kept = {});
    // Uploads each picture decoded by now into its placeholder; true once none is left to wait for.
    // A picture that does not decode keeps its placeholder.
    bool upload_decoded();

  private:
    struct Decode {
        std::span<const std::uint8_t> bytes;
        std::shared_future<std::optional<platform::RgbaImage>> image;
        bool upload_later = false;
        std::optional<ui_kit::Texture> placeholder; // handed out, the picture not yet in it
        // To upload later: the size the picture is kept at, until its thread has been told it.
        std::shared_ptr<std::promise<platform::ImageSize>> kept;
        platform::ImageSize kept_size; // what its thread was told
    };
    Decode* find(std::span<const std::uint8_t> bytes);
    static void tell_size(Decode& d, platform::ImageSize kept);
    std::vector<Decode> decodes_;
    std::future<std::unique_ptr<ImFontAtlas>> fonts_;
};

} // namespace launcher
