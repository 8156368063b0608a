#pragma once
// The window is laid out in logical units and drawn at the display's scale: the toolkit sees the
// logical size and a pointer in logical units, the renderer a framebuffer `scale` times as large.
#include <imgui.h>

namespace launcher::ui_kit {

// The scale to draw at: the monitor's content scale, lowered so that the window, `logical_w` ×
// `logical_h` at that scale, fits a work area smaller than itself. A missing work area (0) does not
// limit it.
float fitted_scale(float content_scale, int logical_w, int logical_h, int work_w, int work_h);

// Window pixels for a logical length at `scale`.
int scaled_length(int logical, float scale);

// Run after the platform's new frame, which leaves the window's size, its framebuffer ratio and the
// pointer in window coordinates in `io`: afterwards the display is `logical`, the framebuffer scale
// maps it onto the same framebuffer, and the pointer is in logical units.
void use_logical_display(ImGuiIO& io, ImVec2 logical);

// Moves the vertices of glyphs (not shapes) by under a pixel so each glyph's top edge sits on a
// framebuffer row: text is placed on whole logical units, which at a fractional scale fall between
// rows, and a glyph sampled between rows is drawn soft.
void snap_glyphs_to_rows(ImDrawData& data, const ImFontAtlas& atlas);

} // namespace launcher::ui_kit
