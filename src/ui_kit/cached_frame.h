#pragma once
// Draws the toolkit's frames so that a frame costs what changed in it. The picture is kept between
// frames; each frame only the rectangles whose drawing changed since the previous frame
// (FrameDamage) are cleared and drawn again, every layer of them in order, and the caller presents
// just those. Pixels come out exactly as a full redraw would make them: the same triangles blended in
// the same order, only cut to the changed rectangles. On a software renderer the fill is what a frame
// costs, so an idle window with a small animation pays for the animation's few tiles.
//
// Where the picture is kept:
// - Target keeps its pixels (a back buffer that is presented by copying parts of it and never
//   swapped, or an offscreen framebuffer): drawn straight into the bound framebuffer.
// - Target loses its pixels (a back buffer that is swapped): drawn into an offscreen copy, which is
//   copied whole into the target in a frame where anything changed. Without offscreen framebuffers
//   every frame is drawn whole.
//
// A live picture (the background video) changes on a clock of its own under a frame that mostly
// stays: then everything drawn above it is kept as a layer of its own (premultiplied, redrawn only
// where it changed) and a new picture costs one copy of it and one blend of that layer. The result
// is a full redraw's but for 8-bit rounding where translucent layers lie over the picture.
//
// The picture is kept at the framebuffer's size (logical size × scale); a new size or scale starts
// it afresh. Whoever replaces a texture's pixels outside ui_kit's texture functions (e.g. rebuilding
// the font atlas under the same name) calls invalidate().
#include "ui_kit/frame_damage.h"
#include "ui_kit/live_picture.h"

#include <imgui.h>

#include <vector>

namespace launcher::ui_kit {

struct OffscreenTarget {
    unsigned int fbo = 0, colour = 0;
    int width = 0, height = 0;
    bool unavailable = false;
};

class CachedFrameRenderer {
  public:
    explicit CachedFrameRenderer(bool target_keeps_pixels) : target_keeps_pixels_(target_keeps_pixels) {}
    CachedFrameRenderer(const CachedFrameRenderer&) = delete;
    CachedFrameRenderer& operator=(const CachedFrameRenderer&) = delete;
    ~CachedFrameRenderer(); // with the GL context still current

    // Draws `data` into the framebuffer bound now (transparent where nothing is drawn); needs the
    // toolkit's OpenGL renderer set up. Returns the rectangles of the target that changed and must
    // be presented (framebuffer pixels, top-left origin): none when the picture is the same, all of
    // it with `present_all` (the window was uncovered and shows nothing of it). With `live`, frames
    // are composed around that picture where the frame allows it.
    std::vector<PixelRect> render(ImDrawData* data, bool present_all = false,
                                  const LivePicture* live = nullptr);
    void invalidate() {
        damage_.invalidate();
        composing_ = false;
    }

    struct Stats {
        long long pixels_drawn = 0; // pixels cleared and drawn again this frame
        int rects = 0;
        bool composed = false; // around a live picture
    };
    const Stats& last_frame() const { return stats_; }

  private:
    bool ensure_offscreen(int width, int height);
    bool ensure_layer(int width, int height);
    void compose(ImDrawData* data, const LiveSplit& split, const std::vector<PixelRect>& rects, int fb_w,
                 int fb_h);

    bool target_keeps_pixels_;
    FrameDamage damage_;
    OffscreenTarget picture_; // where the picture is kept when the target loses it
    // What lies above the live picture, premultiplied, and what it was drawn from.
    FrameDamage base_damage_, layer_damage_;
    OffscreenTarget layer_;
    bool composing_ = false;
    Stats stats_;
};

} // namespace launcher::ui_kit
