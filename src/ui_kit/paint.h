#pragma once
// Plain shapes of the widget kit, painted straight into a draw list.
#include <imgui.h>

#include <string_view>

namespace launcher::ui_kit {

// A rectangle in window pixels, y pointing down.
struct Rect {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;

    float w() const { return x1 - x0; }
    float h() const { return y1 - y0; }
    float cx() const { return (x0 + x1) * 0.5f; }
    float cy() const { return (y0 + y1) * 0.5f; }
    ImVec2 min() const { return {x0, y0}; }
    ImVec2 max() const { return {x1, y1}; }
    Rect grown(float d) const { return {x0 - d, y0 - d, x1 + d, y1 + d}; }
    Rect moved(float dx, float dy) const { return {x0 + dx, y0 + dy, x1 + dx, y1 + dy}; }
    bool contains(ImVec2 p) const { return p.x >= x0 && p.x < x1 && p.y >= y0 && p.y < y1; }
    static Rect centred(float cx, float cy, float w, float h) {
        return {cx - w * 0.5f, cy - h * 0.5f, cx + w * 0.5f, cy + h * 0.5f};
    }
};

// Four-vertex gradients. An end with alpha 0 takes the other end's colour, so a fade to nothing
// keeps its hue instead of passing through dark grey (the painter blends unmultiplied colours).
void hgrad_rect(ImDrawList* dl, Rect r, ImU32 left, ImU32 right);
void vgrad_rect(ImDrawList* dl, Rect r, ImU32 top, ImU32 bottom);

// The same gradients cut to a rounded rectangle `bounds` (corner radius `rounding`), so shades over
// a rounded panel keep its corners clear.
void hgrad_rect_within(ImDrawList* dl, Rect r, ImU32 left, ImU32 right, Rect bounds, float rounding);
void vgrad_rect_within(ImDrawList* dl, Rect r, ImU32 top, ImU32 bottom, Rect bounds, float rounding);

void diamond(ImDrawList* dl, float cx, float cy, float r, ImU32 fill, float stroke_width = 0.0f,
             ImU32 stroke = 0);

// The pulsing logo diamond.
void emblem(ImDrawList* dl, float cx, float cy, float time);

// One line of text; returns the rectangle it occupies. A text longer than MAX_DRAWN_LINE
// characters is measured and drawn cut there, ending in "…".
Rect text_left(ImDrawList* dl, float x, float cy, std::string_view text, ImFont* font, ImU32 colour);
Rect text_centred(ImDrawList* dl, float cx, float cy, std::string_view text, ImFont* font, ImU32 colour);
Rect text_right(ImDrawList* dl, float x, float cy, std::string_view text, ImFont* font, ImU32 colour);
ImVec2 text_size(std::string_view text, ImFont* font);
// A status line that must read over any picture (a bright video frame): right-aligned at x, on a
// dark rounded backdrop with a shadow under the letters.
Rect status_line(ImDrawList* dl, float x_right, float cy, std::string_view text, ImFont* font, ImU32 colour);

// A soft shadow of the rounded rectangle `r` moved by `offset`, fading out over `blur` pixels
// around its edge; `colour` is its darkest tone.
void drop_shadow(ImDrawList* dl, Rect r, float rounding, ImVec2 offset, float blur, ImU32 colour);

// The frame of the "SYSTEM CALL" dialogs.
void modal_frame(ImDrawList* dl, Rect r);
// Its eight corner bracket strokes (teal at the top, gold at the bottom) and its header divider,
// for dialogs that paint their own body.
void modal_brackets(ImDrawList* dl, Rect r);

// A card with shadow, sheen, border and corner ticks; `t` (0..1) is its emphasis.
void accent_card(ImDrawList* dl, Rect r, float t, ImU32 accent);

// The centred part of an image of image_w × image_h that fills a frame of frame_w × frame_h
// without squeezing the picture (texture coordinates; the whole image when a size is zero).
struct CoverCrop {
    ImVec2 uv0{0, 0};
    ImVec2 uv1{1, 1};
};
CoverCrop cover_crop(float image_w, float image_h, float frame_w, float frame_h);

} // namespace launcher::ui_kit
