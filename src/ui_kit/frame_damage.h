#pragma once
// Which parts of the window a frame changes. The toolkit builds every frame from scratch, but from
// one frame to the next most of the picture is the same triangles with the same colours and
// textures; only those parts need to be filled again. The draw data is hashed per tile of the
// framebuffer, triangle by triangle in drawing order (blending makes the order matter), together
// with each command's texture, the texture's contents generation and its clip rectangle, and the
// tiles are compared with the previous frame's.
#include <imgui.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace launcher::ui_kit {

// Framebuffer pixels, top-left origin, x1/y1 exclusive.
struct PixelRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int width() const { return x1 - x0; }
    int height() const { return y1 - y0; }
    long long area() const { return static_cast<long long>(width()) * height(); }
    bool operator==(const PixelRect&) const = default;
};

// The smallest rectangle holding all of `rects` (empty for none).
PixelRect bounding_box(const std::vector<PixelRect>& rects);

// The scissor box the OpenGL renderer gives a command (same arithmetic, same truncation), in
// framebuffer pixels with a top-left origin; empty when the renderer would skip the command.
PixelRect command_scissor(const ImDrawCmd& cmd, const ImDrawData& data, int fb_height);

// The clip rectangle that makes the OpenGL renderer cut a command to exactly `box`
// (command_scissor gives `box` back); one the renderer skips when `box` is empty.
ImVec4 clip_rect_for(const PixelRect& box, const ImDrawData& data);

// Generation of a texture's contents: changes whenever the texture's pixels are replaced.
using TextureGeneration = std::function<std::uint64_t(ImTextureID)>;

// Draw commands by their position in drawing order, counted across all lists: [first, last).
struct CommandRange {
    std::size_t first = 0;
    std::size_t last = SIZE_MAX;
    bool contains(std::size_t i) const { return i >= first && i < last; }
};

class FrameDamage {
  public:
    static constexpr int TILE = 32;
    // More separate rectangles than this are drawn as their bounding box.
    static constexpr std::size_t MAX_RECTS = 8;

    // The rectangles of this frame that differ from the previous one (everything on the first
    // frame, after a size change, a draw callback or invalidate()). Empty: the picture is unchanged.
    // Only the commands in `range` count, for a picture made of the rest elsewhere.
    std::vector<PixelRect> update(const ImDrawData& data, int fb_width, int fb_height,
                                  const TextureGeneration& generation, CommandRange range = {});
    // The next update reports the whole framebuffer (the cached picture was lost or is unknown).
    void invalidate() { valid_ = false; }
    // The parts of `box` where the last update's commands draw anything: its tiles that any of
    // their triangles touch, joined into rectangles and cut to `box`.
    std::vector<PixelRect> drawn_within(const PixelRect& box) const;
    static constexpr std::size_t MAX_DRAWN_RECTS = 64;

  private:
    int cols_ = 0, rows_ = 0, fb_width_ = 0, fb_height_ = 0;
    std::vector<std::uint64_t> previous_, current_;
    std::vector<bool> drawn_;
    bool valid_ = false;
};

} // namespace launcher::ui_kit
