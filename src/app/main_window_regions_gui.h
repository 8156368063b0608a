#pragma once
// The regions of the main window, one function each, and what they share for one frame.
#include "app/main_actions.h"
#include "core/job_state.h"
#include "ui_kit/paint.h"
#include "updates/apk_rebuild.h"
#include "updates/release_feed.h"

#include <imgui.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace launcher {

class LauncherApp;

namespace main_window {

inline constexpr float PANEL_W = 1152.0f;
inline constexpr float PANEL_H = 648.0f;
inline constexpr float PANEL_ROUNDING = 18.0f;
inline constexpr ImU32 PANEL_FILL = IM_COL32(9, 12, 22, 255);
// The top-bar buttons and the settings button, which stay live while a modal window covers the rest
// of the main window (the modal's frame overlaps their lower half).
inline constexpr ui_kit::Rect LIVE_BUTTON_STRIP{PANEL_W - 552, 17, PANEL_W - 89, 47};
// The part of that strip above a modal's frame, which alone stays live while the modal is open.
inline ui_kit::Rect live_buttons_outside(ui_kit::Rect frame) {
    ui_kit::Rect r = LIVE_BUTTON_STRIP;
    if (frame.y0 < r.y1) r.y1 = std::max(r.y0, frame.y0);
    return r;
}
// The main card's "cta_menu" button, which opens and closes the options menu.
inline constexpr ui_kit::Rect MENU_BUTTON{PANEL_W - 342, PANEL_H - 85, PANEL_W - 296, PANEL_H - 39};

// Everything a region reads in one frame, and the clicks it leaves behind.
struct Frame {
    LauncherApp& app;
    // Copies of the records taken at the start of the frame.
    JobState job;
    RebuildState rebuild;
    ReleaseFeedState feed;
    std::optional<std::string> card_notice; // a passing notice, else a refused start's reason
    std::optional<std::string> update_version;
    float t = 0.0f; // frame clock
    ImDrawList* dl = nullptr;
    std::vector<MainClick> clicks;
    bool launching = false; // START GAME's job runs

    void click(MainAction action, bool from_menu = false) { clicks.push_back({action, from_menu}); }
    void click(CodesClick c) { clicks.push_back({MainAction::CodesWindow, false, std::move(c)}); }
    void click(CalendarClick c) { clicks.push_back({MainAction::CalendarWindow, false, c}); }
};

void draw_background(Frame& f);
void draw_side_bar(Frame& f);
void draw_title_bar(Frame& f);
void draw_top_bar(Frame& f);
void draw_title_drag(Frame& f); // after the buttons above it, so they take their clicks first
void draw_release_card(Frame& f);
void draw_apk_card(Frame& f);
void draw_main_card(Frame& f);
void draw_options_menu(Frame& f);
void draw_modal_windows(Frame& f);

} // namespace main_window
} // namespace launcher
