#pragma once
// A picture that changes on a clock of its own under a frame that mostly stays (the background
// video), and where it lies in a frame's draw data, so a renderer can compose frames around it.
#include "ui_kit/frame_damage.h"

#include <imgui.h>

#include <cstddef>
#include <optional>
#include <vector>

namespace launcher::ui_kit {

// A picture drawn by exactly one command with `texture`, opaque (texture and colour) over the
// `opaque` rectangles (logical units, x0 y0 x1 y1, disjoint), and mapped onto the window without
// rotation. Elsewhere it may blend with what lies under it.
struct LivePicture {
    ImTextureID texture = nullptr;
    int width = 0, height = 0; // the texture's
    std::vector<ImVec4> opaque;
};

// Where a live picture lies in one frame.
struct LiveSplit {
    std::size_t live = 0; // the picture's command, counted in drawing order across the lists
    ImTextureID texture = nullptr;
    // Framebuffer pixel -> texture coordinate: u = ku * x + cu, v = kv * y + cv.
    float ku = 0, cu = 0, kv = 0, cv = 0;
    bool one_to_one = false;       // each pixel shows one whole texel: no filter changes it
    std::vector<PixelRect> opaque; // framebuffer pixels, rounded inwards

    ImVec2 uv(int x, int y) const {
        return {ku * static_cast<float>(x) + cu, kv * static_cast<float>(y) + cv};
    }
};

// The picture's place in `data` when the frame can be composed around it: one command draws it, no
// callback draws anything, and its texture coordinates follow its positions linearly (the toolkit
// clamps those of the anti-aliased fringe, which lies outside the opaque part). Nothing otherwise.
std::optional<LiveSplit> find_live_picture(const ImDrawData& data, const LivePicture& live);

bool empty(const PixelRect& r);
PixelRect intersect(const PixelRect& a, const PixelRect& b);
bool contains(const PixelRect& outer, const PixelRect& inner);
// The parts of `r` outside all of `holes`, disjoint.
std::vector<PixelRect> subtract(const PixelRect& r, const std::vector<PixelRect>& holes);

} // namespace launcher::ui_kit
