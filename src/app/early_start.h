#pragma once
// Start-up work that needs no window: the embedded art decoded and the fonts baked on worker threads
// while the main thread brings up the window system and the GL context, which on a software
// renderer is most of the time before the first frame.
#include "platform/image.h"

#include <imgui.h>

#include <cstdint>
#include <future>
#include <memory>
#include <span>
#include <vector>

namespace launcher {

class EarlyStart {
  public:
    // Starts decoding each of `images` on a thread of its own.
    void decode(const std::vector<std::span<const std::uint8_t>>& images);
    // Starts baking the launcher's fonts at `scale` into an atlas of their own.
    void bake_fonts(float scale);

    // The decoded image of `bytes` (waits for it); null when it was not started or did not decode.
    const platform::RgbaImage* image(std::span<const std::uint8_t> bytes);
    // The baked atlas (waits for it); null when no bake was started.
    std::unique_ptr<ImFontAtlas> take_fonts();

  private:
    struct Decode {
        std::span<const std::uint8_t> bytes;
        std::shared_future<std::optional<platform::RgbaImage>> image;
    };
    std::vector<Decode> decodes_;
    std::future<std::unique_ptr<ImFontAtlas>> fonts_;
};

} // namespace launcher
