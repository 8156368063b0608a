/*
 * Paints the shared pieces of the interface into an ImGui draw list: gradients, text, frames,
 * cards and shadows. Shapes are layered by call order, so whatever is added later covers what came
 * before. The gradients inside rounded bounds build their own polygon, by outlining, clipping and
 * writing vertices, while the plain ones use ImGui's four-colour rectangle. The text functions
 * share one path that shortens, measures and draws, so the returned rectangle fits what is shown.
 */
#include "ui_kit/paint.h"

#include "core/text.h"
#include "ui_kit/colors.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace launcher::ui_kit {

namespace {

// A transparent end borrows the other end's colour (see paint.h).
void match_transparent(ImU32& a, ImU32& b) {
    // If both ends are transparent, a takes b's colour and b then takes it back from a, so the two
    // end up equal.
    if ((a & IM_COL32_A_MASK) == 0) a = with_alpha(b, 0);
    if ((b & IM_COL32_A_MASK) == 0) b = with_alpha(a, 0);
}

void line(ImDrawList* dl, float ax, float ay, float bx, float by, ImU32 col, float width) {
    dl->AddLine(ImVec2(ax, ay), ImVec2(bx, by), col, width);
}

ImU32 lerp_colour(ImU32 a, ImU32 b, float t) {
    auto ch = [&](int shift) {
        const float x = static_cast<float>((a >> shift) & 0xFF), y = static_cast<float>((b >> shift) & 0xFF);
        // Adding 0.5 rounds to the nearest value. t has to lie in 0 to 1: beyond that a channel
        // could pass 255 and spill into its neighbour's bits.
        return static_cast<ImU32>(x + (y - x) * t + 0.5f) << shift;
    };
    return ch(IM_COL32_R_SHIFT) | ch(IM_COL32_G_SHIFT) | ch(IM_COL32_B_SHIFT) | ch(IM_COL32_A_SHIFT);
}

// The outline of a rounded rectangle, clockwise from the top-left arc.
std::vector<ImVec2> rounded_outline(Rect b, float radius) {
    constexpr int ARC_STEPS = 10;
    constexpr float PI = 3.14159265f;
    // Limits the radius to half the shorter side so that the arcs cannot cross: a 100 by 20 box
    // with radius 16 gets 10.
    radius = std::min({radius, b.w() * 0.5f, b.h() * 0.5f});
    const ImVec2 centres[4] = {{b.x0 + radius, b.y0 + radius},
                               {b.x1 - radius, b.y0 + radius},
                               {b.x1 - radius, b.y1 - radius},
                               {b.x0 + radius, b.y1 - radius}};
    std::vector<ImVec2> pts;
    for (int c = 0; c < 4; ++c) {
        const float start = PI + static_cast<float>(c) * PI * 0.5f;
        // Both ends of each arc are included, giving 11 points per corner and 44 in all; the
        // straight sides arise from joining one arc's end to the next arc's start.
        for (int i = 0; i <= ARC_STEPS; ++i) {
            const float a = start + PI * 0.5f * static_cast<float>(i) / ARC_STEPS;
            pts.emplace_back(centres[c].x + radius * std::cos(a), centres[c].y + radius * std::sin(a));
        }
    }
    return pts;
}

// Sutherland–Hodgman against one axis-aligned edge: keeps points with (axis value - limit) * side >= 0.
std::vector<ImVec2> clip_edge(const std::vector<ImVec2>& in, bool x_axis, float limit, float side) {
    std::vector<ImVec2> out;
    auto inside = [&](ImVec2 p) { return ((x_axis ? p.x : p.y) - limit) * side >= 0.0f; };
    for (std::size_t i = 0; i < in.size(); ++i) {
        // The index wraps so that the edge from the last point to the first is clipped too. With
        // no points the loop does not run, so an already empty polygon passes through.
        const ImVec2 a = in[i], b = in[(i + 1) % in.size()];
        const bool ia = inside(a), ib = inside(b);
        if (ia) out.push_back(a);
        if (ia != ib) {
            const float va = x_axis ? a.x : a.y, vb = x_axis ? b.x : b.y;
            // The ends lie on different sides of the limit here, so va and vb differ and the
            // division is defined. From 2 to 10 with the limit at 4, t = 2 / 8 = 0.25.
            const float t = (limit - va) / (vb - va);
            out.emplace_back(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t);
        }
    }
    return out;
}

// The colours run across r, while bounds and rounding give only the outline. A strip at the edge
// of a rounded card therefore keeps its own full gradient and still follows the card's corners.
void gradient_within(ImDrawList* dl, Rect r, ImU32 c0, ImU32 c1, bool vertical, Rect bounds, float rounding) {
    match_transparent(c0, c1);
    std::vector<ImVec2> poly = rounded_outline(bounds, rounding);
    poly = clip_edge(poly, true, r.x0, 1.0f);
    poly = clip_edge(poly, true, r.x1, -1.0f);
    poly = clip_edge(poly, false, r.y0, 1.0f);
    poly = clip_edge(poly, false, r.y1, -1.0f);
    // Fewer than three points are left when r lies outside the bounds, and the index count below
    // would not be positive.
    if (poly.size() < 3) return;
    const int n = static_cast<int>(poly.size());
    // The reservation must match what is written: n vertices and three indices for each of the n -
    // 2 triangles.
    dl->PrimReserve((n - 2) * 3, n);
    const ImVec2 uv = dl->_Data->TexUvWhitePixel;
    // Read after PrimReserve, which may start a new vertex offset, and before PrimWriteVtx, which
    // advances the counter.
    const auto base = static_cast<ImDrawIdx>(dl->_VtxCurrentIdx);
    for (const ImVec2& p : poly) {
        // Clipping has already confined the points to r, so the clamp only catches rounding
        // errors, which lerp_colour() could not take.
        const float t = vertical ? (p.y - r.y0) / r.h() : (p.x - r.x0) / r.w();
        dl->PrimWriteVtx(p, uv, lerp_colour(c0, c1, std::clamp(t, 0.0f, 1.0f)));
    }
    // A fan from the first point, which works because a convex outline stays convex when clipped
    // by straight edges. Five points give (0, 1, 2), (0, 2, 3) and (0, 3, 4).
    for (int i = 1; i + 1 < n; ++i) {
        dl->PrimWriteIdx(base);
        dl->PrimWriteIdx(static_cast<ImDrawIdx>(base + i));
        dl->PrimWriteIdx(static_cast<ImDrawIdx>(base + i + 1));
    }
}

} // namespace

void hgrad_rect_within(ImDrawList* dl, Rect r, ImU32 left, ImU32 right, Rect bounds, float rounding) {
    gradient_within(dl, r, left, right, false, bounds, rounding);
}

void vgrad_rect_within(ImDrawList* dl, Rect r, ImU32 top, ImU32 bottom, Rect bounds, float rounding) {
    gradient_within(dl, r, top, bottom, true, bounds, rounding);
}

void hgrad_rect(ImDrawList* dl, Rect r, ImU32 left, ImU32 right) {
    match_transparent(left, right);
    // ImGui takes the corners clockwise from the top left, hence left, right, right, left.
    dl->AddRectFilledMultiColor(r.min(), r.max(), left, right, right, left);
}

void vgrad_rect(ImDrawList* dl, Rect r, ImU32 top, ImU32 bottom) {
    match_transparent(top, bottom);
    dl->AddRectFilledMultiColor(r.min(), r.max(), top, top, bottom, bottom);
}

void diamond(ImDrawList* dl, float cx, float cy, float r, ImU32 fill, float stroke_width, ImU32 stroke) {
    const ImVec2 pts[4] = {{cx, cy - r}, {cx + r, cy}, {cx, cy + r}, {cx - r, cy}};
    // A fill with zero alpha is skipped, which leaves just the outline; a stroke width of 0
    // likewise leaves just the fill.
    if (fill & IM_COL32_A_MASK) dl->AddConvexPolyFilled(pts, 4, fill);
    if (stroke_width > 0.0f) dl->AddPolyline(pts, 4, stroke, ImDrawFlags_Closed, stroke_width);
}

void emblem(ImDrawList* dl, float cx, float cy, float time) {
    const ImVec2 outer[4] = {{cx, cy - 14}, {cx + 11.9f, cy}, {cx, cy + 14}, {cx - 11.9f, cy}};
    dl->AddConvexPolyFilled(outer, 4, with_alpha(TEAL, 32));
    dl->AddPolyline(outer, 4, TEAL, ImDrawFlags_Closed, 1.6f);
    // The inner diamond pulses between 5.2 and 6.8, one full cycle for every 3.14 units of time.
    const float s = 6.0f + 0.8f * std::sin(2.0f * time);
    const ImVec2 inner[4] = {{cx, cy - s}, {cx + 0.85f * s, cy}, {cx, cy + s}, {cx - 0.85f * s, cy}};
    dl->AddConvexPolyFilled(inner, 4, GOLD);
}

namespace {

// A text from outside may have any length; drawn whole it could outgrow what the draw list can
// index. Measured and drawn alike: the text itself, or its cut copy kept in `storage`.
std::string_view bounded(std::string_view text, std::string& storage) {
    // The returned view points either into the caller's text or into `storage`, so both must
    // outlive its use.
    if (text.size() <= MAX_DRAWN_LINE) return text;
    storage = cut_line(text);
    return storage;
}

ImVec2 measure(std::string_view text, ImFont* font) {
    // An unlimited width and a wrap width of 0 keep ImGui from breaking the line.
    return font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
}

Rect draw_at(ImDrawList* dl, float x, float cy, std::string_view text, ImVec2 size, ImFont* font,
             ImU32 colour) {
    const Rect r{x, cy - size.y * 0.5f, x + size.x, cy + size.y * 0.5f};
    dl->AddText(font, font->FontSize, r.min(), colour, text.data(), text.data() + text.size());
    return r;
}

} // namespace

ImVec2 text_size(std::string_view text, ImFont* font) {
    if (!font) font = ImGui::GetFont();
    std::string storage;
    return measure(bounded(text, storage), font);
}

Rect text_left(ImDrawList* dl, float x, float cy, std::string_view text, ImFont* font, ImU32 colour) {
    if (!font) font = ImGui::GetFont();
    std::string storage;
    const std::string_view shown = bounded(text, storage);
    return draw_at(dl, x, cy, shown, measure(shown, font), font, colour);
}

Rect text_centred(ImDrawList* dl, float cx, float cy, std::string_view text, ImFont* font, ImU32 colour) {
    if (!font) font = ImGui::GetFont();
    std::string storage;
    const std::string_view shown = bounded(text, storage);
    const ImVec2 size = measure(shown, font);
    return draw_at(dl, cx - size.x * 0.5f, cy, shown, size, font, colour);
}

Rect text_right(ImDrawList* dl, float x, float cy, std::string_view text, ImFont* font, ImU32 colour) {
    if (!font) font = ImGui::GetFont();
    std::string storage;
    const std::string_view shown = bounded(text, storage);
    const ImVec2 size = measure(shown, font);
    return draw_at(dl, x - size.x, cy, shown, size, font, colour);
}

Rect status_line(ImDrawList* dl, float x_right, float cy, std::string_view text, ImFont* font, ImU32 colour) {
    // text_size() shortens long text just as text_right() does, so the backdrop fits what is
    // actually drawn.
    const ImVec2 size = text_size(text, font);
    const Rect backdrop{x_right - size.x - 8, cy - size.y * 0.5f - 3, x_right + 6, cy + size.y * 0.5f + 3};
    dl->AddRectFilled(backdrop.min(), backdrop.max(), IM_COL32(6, 9, 18, 200), 5.0f);
    // The dark copy, one pixel right and down, must come before the coloured text to lie beneath
    // it. The returned rectangle is that of the coloured text, without backdrop or shadow.
    text_right(dl, x_right + 1, cy + 1, text, font, IM_COL32(0, 0, 0, 200));
    return text_right(dl, x_right, cy, text, font, colour);
}

void modal_frame(ImDrawList* dl, Rect r) {
    const auto [x0, y0, x1, y1] = r;
    dl->AddRectFilled(r.grown(6).min(), r.grown(6).max(), IM_COL32(0, 0, 0, 150), 14.0f);
    dl->AddRectFilled(r.min(), r.max(), IM_COL32(8, 12, 24, 248), 12.0f);
    vgrad_rect(dl, {x0, y0, x1, y0 + 80}, with_alpha(TEAL, 34), CLEAR);
    vgrad_rect(dl, {x0, y1 - 64, x1, y1}, CLEAR, IM_COL32(110, 65, 220, 26));
    // Draws seven faint lines, from y0 + 14 to y0 + 62, which end just above the rule that
    // modal_brackets() puts at y0 + 66.
    for (float y = y0 + 14; y < y0 + 64; y += 8)
        line(dl, x0 + 12, y, x1 - 12, y, with_alpha(TEAL, 11), 1.0f);
    dl->AddRect(r.min(), r.max(), with_alpha(TEAL, 115), 12.0f, 0, 1.2f);
    // Comes last so that the corner marks lie on top of the fills and the border.
    modal_brackets(dl, r);
}

void modal_brackets(ImDrawList* dl, Rect r) {
    const auto [x0, y0, x1, y1] = r;
    const float w = 2.2f;
    line(dl, x0 + 2, y0 + 18, x0 + 2, y0 + 2, TEAL, w);
    line(dl, x0 + 2, y0 + 2, x0 + 18, y0 + 2, TEAL, w);
    line(dl, x1 - 18, y0 + 2, x1 - 2, y0 + 2, TEAL, w);
    line(dl, x1 - 2, y0 + 2, x1 - 2, y0 + 18, TEAL, w);
    line(dl, x0 + 2, y1 - 18, x0 + 2, y1 - 2, GOLD, w);
    line(dl, x0 + 2, y1 - 2, x0 + 18, y1 - 2, GOLD, w);
    line(dl, x1 - 18, y1 - 2, x1 - 2, y1 - 2, GOLD, w);
    line(dl, x1 - 2, y1 - 18, x1 - 2, y1 - 2, GOLD, w);
    line(dl, x0 + 16, y0 + 66, x1 - 16, y0 + 66, with_alpha(TEAL, 65), 1.0f);
}

// t blends from resting to highlighted and is expected in 0 to 1. The border's alpha goes from 36
// to 121 and the ticks' from 140 to 115 + 140 = 255, the most a channel holds.
void accent_card(ImDrawList* dl, Rect r, float t, ImU32 accent) {
    const auto [x0, y0, x1, y1] = r;
    const Rect shadow = r.grown(2).moved(0, 4);
    dl->AddRectFilled(shadow.min(), shadow.max(), IM_COL32(0, 0, 0, 95), 13.0f);
    dl->AddRectFilled(r.min(), r.max(), IM_COL32(11, 15, 27, 212), 11.0f);
    vgrad_rect(dl, {x0, y0, x1, y0 + 34}, with_alpha_f(WHITE, 14 * t + 14), CLEAR);
    dl->AddRect(r.min(), r.max(), with_alpha_f(accent, 85 * t + 36), 11.0f, 0, 1.0f);
    const ImU32 tick = with_alpha_f(accent, 115 * t + 140);
    line(dl, x0 + 1, y0 + 12, x0 + 1, y0 + 3, tick, 1.8f);
    line(dl, x0 + 3, y0 + 1, x0 + 12, y0 + 1, tick, 1.8f);
    line(dl, x1 - 1, y1 - 12, x1 - 1, y1 - 3, tick, 1.8f);
    line(dl, x1 - 3, y1 - 1, x1 - 12, y1 - 1, tick, 1.8f);
}

void drop_shadow(ImDrawList* dl, Rect r, float rounding, ImVec2 offset, float blur, ImU32 colour) {
    // Stacked layers from blur/2 inside the edge to blur/2 outside: where all overlap they add up
    // to `colour`'s alpha, and the alpha falls off about linearly across the blur.
    constexpr int LAYERS = 8;
    const float alpha = static_cast<float>((colour >> IM_COL32_A_SHIFT) & 0xFF) / 255.0f;
    // Stacked layers multiply what they let through, so each gets the eighth root of the total.
    // For an alpha of 0.5 that is 1 - 0.5^(1/8), about 0.083 or 21 of 255, where a plain eighth
    // would add up to too little.
    const float layer_alpha = 1.0f - std::pow(1.0f - alpha, 1.0f / LAYERS);
    const ImU32 layer =
        (colour & ~IM_COL32_A_MASK) | (static_cast<ImU32>(layer_alpha * 255.0f + 0.5f) << IM_COL32_A_SHIFT);
    const Rect base = r.moved(offset.x, offset.y);
    for (int i = 0; i < LAYERS; ++i) {
        // Steps evenly through the blur, symmetric about the edge: a blur of 16 gives -7, -5 and
        // so on up to 7.
        const float grow = blur * ((static_cast<float>(i) + 0.5f) / LAYERS - 0.5f);
        const Rect g = base.grown(grow);
        // The corner radius grows with the layer, which keeps the arcs concentric; inner layers
        // may use it up, hence the floor at 0.
        dl->AddRectFilled(g.min(), g.max(), layer, std::max(0.0f, rounding + grow));
    }
}

CoverCrop cover_crop(float image_w, float image_h, float frame_w, float frame_h) {
    CoverCrop out;
    // Leaves before the divisions when a side is missing, for example while an image has no size
    // yet, and returns the crop as constructed.
    if (image_w <= 0 || image_h <= 0 || frame_w <= 0 || frame_h <= 0) return out;
    const float frame_aspect = frame_w / frame_h;
    const float image_aspect = image_w / image_h;
    if (image_aspect > frame_aspect) {
        // The image is wider than the frame, so its sides are cut equally. A 1920 by 1080 image in
        // a square frame shows 1 / 1.778 = 0.5625 of its width, from u = 0.219 to 0.781.
        const float visible = frame_aspect / image_aspect;
        out.uv0.x = (1 - visible) * 0.5f;
        out.uv1.x = (1 + visible) * 0.5f;
    } else {
        // Cuts top and bottom instead. Equal aspects also land here, with visible = 1 and the full
        // range from 0 to 1.
        const float visible = image_aspect / frame_aspect;
        out.uv0.y = (1 - visible) * 0.5f;
        out.uv1.y = (1 + visible) * 0.5f;
    }
    return out;
}

} // namespace launcher::ui_kit
