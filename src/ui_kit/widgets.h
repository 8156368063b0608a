#pragma once
// The kit's interactive pieces. Each is called once per frame inside the current window, paints into
// that window's draw list and reports a click of this frame. Hover fades live in the toolkit's state
// storage under ids derived from the widget id; nothing else is kept between frames.
#include "ui_kit/icons.h"
#include "ui_kit/paint.h"

#include <imgui.h>

#include <functional>
#include <string>
#include <string_view>

namespace launcher::ui_kit {

// A value moving linearly toward 1 (target true) or 0 over `seconds`, kept in the current window's
// state storage under `id`. It starts at its target the first time it is seen.
float animate_bool(ImGuiID id, bool target, float seconds);

// `parent` combined with a string, as the toolkit combines ids.
ImGuiID derived_id(ImGuiID parent, const char* str);
ImGuiID derived_id(ImGuiID parent, int index);

// An invisible region with click sense under `id`.
struct Interaction {
    ImGuiID id = 0;
    bool hovered = false;
    bool held = false;
    bool clicked = false; // released over the region (or activated from the keyboard)
    bool pressed = false; // the button went down on the region in this frame
};
// `name`, when given, is what a watcher sees (see watch_controls).
Interaction interact(Rect r, ImGuiID id, std::string_view name = {});
// A control named by its id string, as most controls are.
Interaction interact(Rect r, const char* name);

// Told of every named control as it is drawn: its name and the rectangle it takes this frame, then
// (as the toolkit's item hooks report an item's label and status) what it says and whether it is
// disabled. Tests watch it to click a control by name and to read what it shows; the product sets
// none.
struct ControlWatcher {
    std::function<void(std::string_view name, Rect r)> drawn;
    // Describes the control drawn last.
    std::function<void(std::string_view label, bool disabled)> described;
};
void watch_controls(ControlWatcher watcher);
// What the control drawn last shows (its label, or the text a tooltip gives an icon) and whether it
// takes clicks; only a watcher sees it.
void describe_control(std::string_view label, bool disabled = false);
// A text that is no control but that tests read (a status line), named like one.
void watch_text(std::string_view name, Rect r, std::string_view text);

struct HoverResponse {
    Interaction response;
    float t = 0.0f; // hover fade 0..1
};

// Click region with a pointing-hand cursor and a 0.16 s hover fade under (id, "h").
HoverResponse hover_anim(Rect r, const char* id);

// A tooltip in the pop-up style: pop-up rounding and the pop-up shadow.
void tooltip(const char* text);

bool close_button(Rect r, const char* id);

// The round, hover-fading button of the side bar, the title bar and the menu button; the caller
// draws its icon in `icon`, the colour for this hover state.
struct RoundButton {
    bool clicked = false;
    float hover = 0.0f; // hover fade 0..1
    ImU32 icon = 0;
};
RoundButton round_button(Rect r, const char* id, const char* tooltip);

// How a pill or hero button looks: gold or teal, live or greyed out, and its icon.
struct ButtonLook {
    bool gold = false;
    bool enabled = true;
    ButtonIcon icon = ButtonIcon::Download;
};

// A disabled pill is grey, takes no clicks and has no halo, sheen or hand cursor.
bool pill_button(Rect r, const char* id, const char* label, ImFont* font, float time, ButtonLook look);

// The hero button's texts: its label, the label while hovered (may be null) and the status below.
struct HeroText {
    const char* label;
    const char* hover_label;
    const char* sub_label;
};

// The main card's action button; its id is always "hero_cta", so draw at most one per frame.
bool hero_button(Rect r, const HeroText& text, float progress, float time, ButtonLook look);

// A width × 30 chip in the current layout.
bool option_chip(const char* label, bool selected, float width);

// Esc in a focused text box that holds text empties the box and leaves it instead of closing the
// window around it; true when it took the Esc. Call right before the box's own InputText, with its
// label, in the same id scope.
bool escape_clears_text_box(const char* label, std::string& text, bool escape);

// A switch and its label in the current layout; a click on either flips `value`.
void toggle_row(const char* label, bool& value);

// A vertical scroll area over `r` without background, with a thin teal scrollbar; the items inside
// are `item_gap` apart. `id` keeps its scroll position. False when nothing of it shows; close it
// with end_scroll_area() either way.
bool begin_scroll_area(const char* id, Rect r, float item_gap = 0.0f);
void end_scroll_area();

} // namespace launcher::ui_kit
