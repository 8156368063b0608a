#pragma once
// The regions of the main window, one function each, and what they share for one frame.
#include "app/click.h"
#include "core/config.h"
#include "core/feature_parts.h"
#include "core/game_data_state.h"
#include "ui_kit/frame_view.h"
#include "ui_kit/paint.h"
#include "ui_kit/textures.h"
#include "updates/apk_rebuild.h"

#include <imgui.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace launcher {

namespace main_window {

inline constexpr float PANEL_W = 1152.0f;
inline constexpr float PANEL_H = 648.0f;
inline constexpr float PANEL_ROUNDING = 18.0f;
inline constexpr ImU32 PANEL_FILL = IM_COL32(9, 12, 22, 255);
// The main card's "cta_menu" button, which opens and closes the options menu.
inline constexpr ui_kit::Rect MENU_BUTTON{PANEL_W - 342, PANEL_H - 85, PANEL_W - 296, PANEL_H - 39};

// A top-bar opener where the title bar put it, and what a click on it asks for.
struct PlacedOpener {
    Opener look;
    Click click;
    ui_kit::Rect rect;
};
// The openers laid out from right to left, ending left of the window buttons, in the order given.
std::vector<PlacedOpener> place_openers(const std::vector<std::pair<Opener, Click>>& openers);
// The top-bar openers and the settings button, which stay live while a modal window covers the rest
// of the main window (the modal's frame overlaps their lower half).
ui_kit::Rect live_button_strip(const std::vector<PlacedOpener>& openers);
// The part of that strip above an overlay's frame, which alone stays live while the overlay is open.
ui_kit::Rect live_buttons_outside(ui_kit::Rect strip, ui_kit::Rect frame);

// Everything a region reads in one frame: copies of the records taken at the frame's start and the
// few settings and textures the regions show. Regions draw from it and change nothing.
struct MainView {
    GameDataState job;
    RebuildState rebuild;
    std::optional<std::string> card_notice; // a passing notice, else a refused start's reason
    const LauncherConfig& config;
    std::string web_domain;
    const ui_kit::Texture* background = nullptr; // the video frame, else the hero art
    const ui_kit::Texture* app_icon = nullptr;
    bool escape_pressed = false;
    float t = 0.0f; // frame clock
    ImDrawList* dl = nullptr;
    bool launching = false;             // START GAME's job runs
    std::vector<PlacedOpener> openers;  // the top bar, left to right
    std::vector<MenuEntry<Click>> menu; // the options menu's entries, top to bottom
};

// Where the main window's regions leave their clicks.
using MainSink = ClickSink<Click>;

void draw_background(const MainView& f);
// Where the background picture, drawn with an opaque texture, covers the panel opaquely: all but
// its anti-aliased edge and rounded corners (logical units, disjoint).
std::vector<ImVec4> background_opaque_area();
void draw_side_bar(const MainView& f, const MainSink& out);
void draw_title_bar(const MainView& f, const MainSink& out);
void draw_top_bar(const MainView& f, const MainSink& out);
// After the buttons above it, so they take their clicks first.
void draw_title_drag(const MainView& f, const MainSink& out);
void draw_main_card(const MainView& f, const MainSink& out);
void draw_options_menu(const MainView& f, const MainSink& out);
// 10 above and below the entries, 33 per entry.
float menu_panel_height(std::size_t entries);
// A toolkit window of its own over the whole panel, kept in front of the main window, with `body`
// drawn into it. It takes the pointer everywhere but over the part of the top-bar and settings
// buttons (`live_strip`) above the overlay's frame (`frame`): a click inside the frame is always
// the overlay's.
void in_top_layer(const char* id, ui_kit::Rect live_strip, ui_kit::Rect frame,
                  const std::function<void()>& body);

} // namespace main_window
} // namespace launcher
