#pragma once
// Showing parts of a window's back buffer without swapping it, where the GL offers that (GLX's
// MESA_copy_sub_buffer: Mesa's software renderer and DRI drivers). A back buffer that is never
// swapped keeps its pixels, so it can hold the picture between frames and a frame sends the window
// only the rectangles that changed.
#include "ui_kit/frame_damage.h"

#include <functional>

namespace launcher::ui_kit {

// Copies a rectangle (framebuffer pixels, top-left origin) of the back buffer into the window.
using PartialPresent = std::function<void(const PixelRect& rect, int fb_height)>;

// For the GL context current now; empty where the GL cannot copy parts of the back buffer.
PartialPresent partial_presenter();

} // namespace launcher::ui_kit
