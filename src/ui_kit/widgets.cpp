/*
 * Runs and paints the kit's controls on the immediate-mode toolkit: buttons, chips, switches,
 * tooltips and scroll areas. A control passes its rectangle to interact(), which registers it and
 * returns hover, press and click; animate_bool() turns hover into an eased 0..1 value, and the
 * shapes are then painted back to front into the current window's draw list. Hover values live in
 * that window's storage under ids derived from the control's own, so ids must stay the same from
 * frame to frame. An optional watcher, shared by the whole program, is told of controls as they
 * are drawn.
 */
#include "ui_kit/widgets.h"

#include "ui_kit/colors.h"
#include "ui_kit/fonts.h"
#include "ui_kit/style.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

namespace launcher::ui_kit {

namespace {

constexpr float HOVER_SECONDS = 0.16f;
constexpr float PILL_HOVER_SECONDS = 0.18f;
constexpr ImU32 HERO_SHADOW = IM_COL32(5, 9, 18, 210);

ImDrawList* painter() {
    return ImGui::GetWindowDrawList();
}

void hand_cursor() {
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
}

void fill(Rect r, ImU32 col, float radius) {
    painter()->AddRectFilled(r.min(), r.max(), col, radius);
}
void stroke(Rect r, ImU32 col, float radius, float width) {
    painter()->AddRect(r.min(), r.max(), col, radius, 0, width);
}

} // namespace

// Moves a stored value linearly towards 0 or 1 and returns it. The storage default of -1 marks an
// id not seen before, which jumps straight to its goal, so a control that first appears switched
// on does not fade in. With 0.16 seconds and a frame of 0.016 seconds the step is 0.1, so a full
// change takes about ten frames. A duration of zero or less jumps at once. Call it once per id and
// frame, as each call takes a step.
float animate_bool(ImGuiID id, bool target, float seconds) {
    ImGuiStorage* storage = ImGui::GetStateStorage();
    float* value = storage->GetFloatRef(id, -1.0f);
    const float goal = target ? 1.0f : 0.0f;
    if (*value < 0.0f) {
        *value = goal;
    } else if (*value != goal) {
        const float step = seconds > 0.0f ? ImGui::GetIO().DeltaTime / seconds : 1.0f;
        *value = target ? std::min(1.0f, *value + step) : std::max(0.0f, *value - step);
    }
    return *value;
}

// The parent id seeds the hash, so the result depends only on the parent and the key, not on the
// toolkit's current id stack.
ImGuiID derived_id(ImGuiID parent, const char* str) {
    return ImHashStr(str, 0, parent);
}
ImGuiID derived_id(ImGuiID parent, int index) {
    return ImHashData(&index, sizeof(index), parent);
}

namespace {
ControlWatcher g_watcher;
}

// Replaces the previous watcher whole; an empty callback in the new one turns that report off.
void watch_controls(ControlWatcher watcher) {
    g_watcher = std::move(watcher);
}

// The report carries no name or rectangle, so only the order of calls ties it to a control: call
// it after the interact() of the control it describes.
void describe_control(std::string_view label, bool disabled) {
    if (g_watcher.described) g_watcher.described(label, disabled);
}

void watch_text(std::string_view name, Rect r, std::string_view text) {
    if (!g_watcher.drawn) return;
    g_watcher.drawn(name, r);
    describe_control(text);
}

// The id is hashed with the current window's id stack, so one name may be used again under another
// PushID but not twice in the same scope.
Interaction interact(Rect r, const char* name) {
    return interact(r, ImGui::GetID(name), name);
}

Interaction interact(Rect r, ImGuiID id, std::string_view name) {
    // Reported before the clipping test below, so the watcher also hears of controls scrolled out
    // of view.
    if (g_watcher.drawn && !name.empty()) g_watcher.drawn(name, r);
    Interaction out;
    out.id = id;
    const ImRect bb(r.min(), r.max());
    // ItemAdd refuses an item that is clipped away; the caller then gets the id but no hover or
    // click.
    if (!ImGui::ItemAdd(bb, id)) return out;
    // Read before ButtonBehavior, which may make this item the active one. Comparing the two makes
    // `pressed` true only in the frame the press begins, while `held` lasts until release.
    const ImGuiID previously_active = ImGui::GetActiveID();
    out.clicked = ImGui::ButtonBehavior(bb, id, &out.hovered, &out.held);
    out.pressed = out.held && previously_active != id;
    return out;
}

HoverResponse hover_anim(Rect r, const char* id) {
    HoverResponse out;
    out.response = interact(r, id);
    if (out.response.hovered) hand_cursor();
    // The animation gets its own key in the window's storage, apart from anything stored under the
    // control's id.
    out.t = animate_bool(derived_id(out.response.id, "h"), out.response.hovered, HOVER_SECONDS);
    return out;
}

// Returns true only when it has emptied the text, so the caller can let an unused Escape do
// something else. It must run in the same window and id scope as the text box, or GetID gives
// another id and the box is never recognised as active.
bool escape_clears_text_box(const char* label, std::string& text, bool escape) {
    if (!escape || text.empty() || ImGui::GetActiveID() != ImGui::GetID(label)) return false;
    // Left first: an active box would write its own copy of the text back.
    ImGui::ClearActiveID();
    text.clear();
    return true;
}

void tooltip(const char* text) {
    const ImGuiStyle& style = ImGui::GetStyle();
    // Read before the push below, which makes this colour transparent.
    const ImU32 fill = ImGui::GetColorU32(ImGuiCol_PopupBg);
    const ImU32 border = ImGui::GetColorU32(ImGuiCol_Border);
    const float border_size = style.PopupBorderSize;
    const float rounding = style.PopupRounding;
    // The toolkit would draw a tooltip as a window (its rounding, no shadow); it draws nothing here
    // and the tooltip is painted below its text instead.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, rounding);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleColor(ImGuiCol_PopupBg, IM_COL32(0, 0, 0, 0));
    ImGui::BeginTooltip();
    // BeginTooltip has already taken these values for its window, so they are dropped before
    // anything else is drawn.
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(2);
    ImDrawList* dl = painter();
    const ImVec2 pos = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
    const Rect r{pos.x, pos.y, pos.x + size.x, pos.y + size.y};
    dl->PushClipRect(ImVec2(0, 0), ImGui::GetIO().DisplaySize, false); // the shadow reaches past the window
    drop_shadow(dl, r, rounding, POPUP_SHADOW_OFFSET, POPUP_SHADOW_BLUR, POPUP_SHADOW_COLOUR);
    dl->AddRectFilled(r.min(), r.max(), fill, rounding);
    if (border_size > 0) dl->AddRect(r.min(), r.max(), border, rounding, 0, border_size);
    dl->PopClipRect();
    ImGui::TextUnformatted(text);
    ImGui::EndTooltip();
}

bool close_button(Rect r, const char* id) {
    const HoverResponse hr = hover_anim(r, id);
    const float t = hr.t;
    const float radius = r.h() * 0.5f;
    // From dark blue (22, 26, 40, alpha 130) at rest to red (217, 50, 70, alpha 240) at full
    // hover.
    fill(r, rgba_f(195 * t + 22, 24 * t + 26, 30 * t + 40, 110 * t + 130), radius);
    stroke(r,
           t > 0.1f ? with_alpha_f(IM_COL32(255, 110, 120, 255), 180 * t) : with_alpha_f(TEAL, 155 * t + 35),
           radius, 1.0f);
    const float cx = r.cx(), cy = r.cy();
    painter()->AddLine(ImVec2(cx - 4.8f, cy - 4.8f), ImVec2(cx + 4.8f, cy + 4.8f), ICE, 1.8f);
    painter()->AddLine(ImVec2(cx + 4.8f, cy - 4.8f), ImVec2(cx - 4.8f, cy + 4.8f), ICE, 1.8f);
    if (hr.response.hovered) tooltip("Close");
    describe_control("Close");
    return hr.response.clicked;
}

// Paints only the disc, its rim and the tooltip. The caller draws the symbol on top, using the
// returned hover value and colour. A null `tip` means no tooltip and an empty description.
RoundButton round_button(Rect r, const char* id, const char* tip) {
    const HoverResponse hr = hover_anim(r, id);
    const float h = hr.t;
    fill(r, rgba_f(18 + 26 * h, 24 + 36 * h, 42 + 48 * h, 145 + 95 * h), r.h() * 0.5f);
    stroke(r, with_alpha_f(TEAL, 35 + 155 * h), r.h() * 0.5f, 1.0f);
    if (hr.response.hovered && tip) tooltip(tip);
    describe_control(tip ? tip : "");
    // The colour switches rather than blends: at 0.16 seconds for a full fade, 0.2 is passed after
    // about 32 ms.
    return {hr.response.clicked, h, h > 0.2f ? MINT : ICE};
}

bool pill_button(Rect r, const char* id, const char* label, ImFont* font, float time, ButtonLook look) {
    const auto [gold, enabled, icon] = look;
    ImDrawList* dl = painter();
    const Interaction in = interact(r, id);
    if (in.hovered && enabled) hand_cursor();
    // Tying the target to `enabled` makes the glow fade out if the button is disabled under the
    // pointer.
    const float t = animate_bool(derived_id(in.id, "h"), in.hovered && enabled, PILL_HOVER_SECONDS);
    const float radius = r.h() * 0.5f;

    const ImU32 halo = gold ? GOLD : TEAL;
    const ImU32 base = !enabled ? IM_COL32(72, 92, 112, 255) : gold ? IM_COL32(252, 206, 86, 255) : TEAL;
    const ImU32 shade = !enabled ? IM_COL32(54, 72, 92, 255)
                        : gold   ? IM_COL32(238, 146, 52, 255)
                                 : IM_COL32(24, 168, 232, 255);
    if (enabled) {
        const int a = fade(38 * t + 26);
        // Two translucent layers make the halo: the wide one grows from 5 to 8 pixels beyond the
        // button on hover, the tight one stays at 2 and is a little stronger.
        fill(r.grown(3 * t + 5), with_alpha(halo, a), radius + 5);
        fill(r.grown(2), with_alpha(halo, a + 18), radius + 2);
    }
    fill(r, lighten(base, 0.16f * t), radius);
    // These gradients have square corners, so they are inset to stay inside the round ends. On a
    // button 40 high (radius 20) the right corner lies 4 across and 18 up from the end's centre,
    // 18.4 away and so still inside.
    hgrad_rect(dl, {r.cx() - 20, r.y0 + 2, r.x1 - 16, r.y1 - 2}, CLEAR, with_alpha(shade, 140));
    vgrad_rect(dl, {r.x0 + 18, r.y0 + 2, r.x1 - 18, r.y0 + 14}, with_alpha(WHITE, 110), CLEAR);
    if (enabled) {
        // A light band crosses while the phase is below 1 and rests for the remainder: about 2.2
        // seconds of movement in a cycle of about 7.1.
        const float p = std::fmod(0.45f * time, 3.2f);
        if (p < 1.0f) {
            const Rect inner = r.grown(-6);
            const float sx = r.x0 + p * r.w();
            // The band is up to 36 pixels wide and cut to the inset area, so it narrows at both
            // ends; slivers of 2 pixels or less are left out.
            const float left = std::max(sx - 18, inner.x0), right = std::min(sx + 18, inner.x1);
            if (right - left > 2) {
                const float top = std::max(r.cy() - (r.h() - 6) * 0.5f, inner.y0);
                const float bottom = std::min(r.cy() + (r.h() - 6) * 0.5f, inner.y1);
                fill({left, top, right, bottom}, with_alpha(WHITE, 55), 8.0f);
            }
        }
    }
    stroke(r, with_alpha(WHITE, 130), radius, 1.2f);
    button_icon(dl, icon, r.x0 + 34, r.cy(), INK, time);
    text_centred(dl, r.cx() + 10, r.cy(), label, font, INK);
    describe_control(label, !enabled);
    // A disabled button still takes part in hit testing, so its click has to be filtered out here.
    return in.clicked && enabled;
}

// Draws a button that doubles as a progress bar, in the order glow, dark track, filled part,
// border, labels. The id is fixed, so only one can exist per id scope.
bool hero_button(Rect r, const HeroText& texts, float progress, float time, ButtonLook look) {
    const auto [label, hover_label, sub_label] = texts;
    const auto [gold, enabled, icon] = look;
    ImDrawList* dl = painter();
    const Interaction in = interact(r, "hero_cta");
    if (enabled && in.hovered) hand_cursor();
    const float t = animate_bool(derived_id(in.id, "ph"), in.hovered && enabled, HOVER_SECONDS);
    const float radius = r.h() * 0.5f;

    const ImU32 accent = gold ? GOLD : TEAL;
    const ImU32 base = gold ? IM_COL32(245, 168, 42, 255) : IM_COL32(22, 168, 178, 255);
    const ImU32 tip = gold ? IM_COL32(252, 206, 86, 255) : TEAL;

    fill(r.grown(2 * t + 4), with_alpha_f(accent, 26 * t + 20), radius + 4);
    fill(r, IM_COL32(10, 15, 28, 240), radius);

    // NaN is caught first because std::clamp would pass it through, and every position below
    // depends on this value.
    const float p = std::isnan(progress) ? 0.0f : std::clamp(progress, 0.0f, 1.0f);
    float f = r.w() * p;
    // Progress above 0.1% shows at least 18 pixels: 1% of a 300-pixel button would be 3 and is
    // widened to 18.
    if (p > 0.001f) f = std::max(f, 18.0f);
    const float fill_end = r.x0 + f;
    if (f > 1.0f) {
        // Everything on the bar is cut to the button's rounded shape, not just to its rectangle.
        dl->PushClipRect(r.min(), ImVec2(fill_end, r.y1), true);
        // The full rounded shape is drawn and the clip rectangle cuts it at the bar's end, which
        // gives a round left end and a straight leading edge.
        fill(r, base, radius);
        hgrad_rect_within(dl, {r.x0, r.y0, fill_end, r.y1}, CLEAR, with_alpha(tip, 210), r, radius);
        vgrad_rect_within(dl, {r.x0 + 14, r.y0 + 2, r.x1 - 14, r.y0 + 14}, with_alpha(WHITE, 85), CLEAR, r,
                          radius);
        // The sheen travels over the filled part only, taking about 1.5 seconds of a cycle of
        // about 2.8.
        const float k = std::fmod(0.65f * time, 1.8f);
        if (k < 1.0f) {
            const float sx = r.x0 + k * f;
            const ImU32 sheen = with_alpha(WHITE, 55);
            hgrad_rect_within(dl, {sx - 17, r.y0, sx + 17, r.y1}, sheen, sheen, r, radius);
        }
        if (p > 0.02f && p < 0.99f) {
            // Inside the rounded ends the line is as tall as the button is there, less its margin.
            const float x = fill_end - 1;
            // `cap` is how far the line lies inside a rounded end, 0 on the straight part, and the
            // circle equation gives the height there. With radius 20 and x 5 pixels from the left
            // edge, `cap` is 15 and `half` is sqrt(400 - 225) - 3, about 10.2; on the straight
            // part it is 17.
            const float cap = std::max(std::max(r.x0 + radius - x, x - (r.x1 - radius)), 0.0f);
            const float half = std::sqrt(std::max(radius * radius - cap * cap, 0.0f)) - 3;
            if (half > 1.0f)
                dl->AddLine(ImVec2(x, r.cy() - half), ImVec2(x, r.cy() + half), IM_COL32(235, 255, 255, 210),
                            2.2f);
        }
        dl->PopClipRect();
    }
    stroke(r, with_alpha_f(accent, 95 * t + 135), radius, 1.3f);

    const char* shown = (hover_label && in.hovered && enabled) ? hover_label : label;
    describe_control(shown, !enabled);
    const float tx = r.cx() + 10;
    ImFont* title = font(Family::Display, 13.5f);
    ImFont* sub = font(Family::Semi, 10.0f);
    // White with a shadow reads on the dark track, but not on the bright bar (teal or gold): the part
    // of the labels over the bar is drawn in ink.
    const auto labels = [&](ImU32 text, ImU32 sub_text, bool shadow) {
        button_icon(dl, icon, r.x0 + 28, r.cy(), text, time);
        if (shadow) text_centred(dl, tx, r.cy() - 6.3f, shown, title, HERO_SHADOW);
        text_centred(dl, tx, r.cy() - 7.5f, shown, title, text);
        if (shadow) text_centred(dl, tx, r.cy() + 11.5f, sub_label, sub, HERO_SHADOW);
        text_centred(dl, tx, r.cy() + 10.5f, sub_label, sub, sub_text);
    };
    // With no visible bar one pass on the dark track is enough. Otherwise the same labels are
    // drawn twice under clip rectangles that meet at `fill_end`, so a letter crossing the edge
    // changes colour exactly there.
    if (f <= 1.0f) {
        labels(WHITE, IM_COL32(228, 240, 255, 255), true);
    } else {
        dl->PushClipRect(r.min(), ImVec2(fill_end, r.y1), true);
        labels(INK, INK, false);
        dl->PopClipRect();
        // A full bar leaves no dark track, so the second pass is skipped.
        if (fill_end < r.x1) {
            dl->PushClipRect(ImVec2(fill_end, r.y0), r.max(), true);
            labels(WHITE, IM_COL32(228, 240, 255, 255), true);
            dl->PopClipRect();
        }
    }
    return in.clicked && enabled;
}

bool option_chip(const char* label, bool selected, float width) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // Taken before ItemSize, which moves the cursor on to the next item.
    const ImVec2 pos = window->DC.CursorPos;
    const Rect r{pos.x, pos.y, pos.x + width, pos.y + 30};
    ImGui::ItemSize(ImVec2(width, 30));
    // The label is also the id, so two chips with the same label in one scope would clash.
    const Interaction in = interact(r, window->GetID(label), label);
    describe_control(label);
    if (in.hovered) hand_cursor();
    ImDrawList* dl = painter();
    if (selected) {
        hgrad_rect(dl, r, IM_COL32(44, 229, 212, 62), IM_COL32(124, 58, 237, 56));
        stroke(r, TEAL, 6.0f, 1.3f);
    } else {
        fill(r, in.hovered ? IM_COL32(255, 255, 255, 22) : IM_COL32(15, 21, 38, 190), 6.0f);
        stroke(r, in.hovered ? with_alpha(TEAL, 110) : with_alpha(WHITE, 32), 6.0f, 1.0f);
    }
    text_centred(dl, r.cx(), r.cy(), label, font(Family::Semi, 11.5f),
                 selected     ? MINT
                 : in.hovered ? ICE
                              : SLATE);
    return in.clicked;
}

void toggle_row(const char* label, bool& value) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // Scopes the fixed "switch" and "label" ids to this row, so rows in one window need different
    // labels.
    ImGui::PushID(label);
    const ImVec2 pos = window->DC.CursorPos;
    const Rect sw{pos.x, pos.y, pos.x + 38, pos.y + 20};
    ImGui::ItemSize(ImVec2(38, 20));
    const Interaction sw_in = interact(sw, window->GetID("switch"), label);
    if (sw_in.hovered) hand_cursor();
    // Flipped before painting, so the switch shows its new state in the same frame.
    if (sw_in.clicked) value = !value;

    ImDrawList* dl = painter();
    fill(sw, value ? with_alpha(TEAL, 75) : IM_COL32(255, 255, 255, 22), 10.0f);
    stroke(sw, value ? TEAL : with_alpha(WHITE, 55), 10.0f, 1.1f);
    if (value) {
        dl->AddCircleFilled(ImVec2(sw.x1 - 10, sw.cy()), 6.5f, MINT);
    } else {
        dl->AddCircleFilled(ImVec2(sw.x0 + 10, sw.cy()), 6.5f, MUTED);
    }

    ImGui::SameLine(0.0f, 6.0f);
    ImFont* f = font(Family::Proportional, 12.0f);
    const ImVec2 size = text_size(label, f);
    const ImVec2 lpos = window->DC.CursorPos;
    // The label is a second click target, as wide as its measured text and as tall as the switch,
    // which also centres the text on the switch.
    const Rect lr{lpos.x, sw.y0, lpos.x + size.x, sw.y1};
    ImGui::ItemSize(ImVec2(size.x, 20));
    const Interaction label_in = interact(lr, window->GetID("label"));
    if (label_in.hovered) hand_cursor();
    if (label_in.clicked) value = !value;
    text_left(dl, lr.x0, lr.cy(), label, f, value ? ICE : MUTED);
    ImGui::PopID();
}

// Opens a transparent child window over `r` with a thin teal scrollbar. The pushed styles stay in
// force for the contents, which is how `item_gap` spaces them. Call end_scroll_area() whatever
// this returns: false only means that nothing would be visible, and the child and the styles are
// open all the same.
bool begin_scroll_area(const char* id, Rect r, float item_gap) {
    ImGui::SetCursorScreenPos(r.min());
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, item_gap));
    ImGui::PushStyleVar(ImGuiStyleVar_ScrollbarSize, 5.0f);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_ScrollbarBg, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_ScrollbarGrab, with_alpha(TEAL, 70));
    ImGui::PushStyleColor(ImGuiCol_ScrollbarGrabHovered, with_alpha(TEAL, 120));
    ImGui::PushStyleColor(ImGuiCol_ScrollbarGrabActive, with_alpha(TEAL, 160));
    return ImGui::BeginChild(id, ImVec2(r.w(), r.h()), false, ImGuiWindowFlags_NoBackground);
}

void end_scroll_area() {
    ImGui::EndChild();
    // The counts must match the pushes in begin_scroll_area(); a style added there needs its pop
    // here, or it leaks into what is drawn next.
    ImGui::PopStyleColor(5);
    ImGui::PopStyleVar(3);
}

} // namespace launcher::ui_kit
