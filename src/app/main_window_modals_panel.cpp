// The places of the modal windows, drawn above everything else.
#include "app/launcher_app.h"
#include "app/main_window_regions_gui.h"
#include "calendar/calendar_window.h"
#include "codes/codes_window.h"
#include "platform/files.h"
#include "settings/settings_window.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <functional>

namespace launcher::main_window {

namespace {

// A toolkit window of its own over the whole panel, kept in front of the main window. It takes the
// pointer everywhere but over the part of the top-bar and settings buttons outside the modal's
// frame (`frame`), so nothing else under it reacts: a click inside the frame is always the modal's.
void in_top_layer(const char* id, ui_kit::Rect frame, const std::function<void()>& body) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(PANEL_W, PANEL_H));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::Begin(id, nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollWithMouse |
                     ImGuiWindowFlags_NoNav);
    ImGui::PopStyleVar(2);
    ImGuiWindow* layer = ImGui::GetCurrentWindow();
    ImGui::BringWindowToDisplayFront(layer);
    const ui_kit::Rect hole = live_buttons_outside(frame);
    if (hole.h() > 0) ImGui::SetWindowHitTestHole(layer, hole.min(), ImVec2(hole.w(), hole.h()));
    body();
    ImGui::End();
}

} // namespace

void draw_modal_windows(Frame& f) {
    // Settings: drawn inside the central panel after the menu, with its own backdrop over the whole
    // panel; its buttons become clicks of the main window.
    if (f.app.settings_open) {
        const SettingsWindowView view{platform::path_to_utf8(f.app.install_root), f.app.video.has_value(),
                                      f.t, f.app.settings_notice};
        for (SettingsClick c :
             settings_window({0, 0, PANEL_W, PANEL_H}, f.app.config, f.app.settings_tab, view)) {
            switch (c) {
            case SettingsClick::SaveAndClose:
                f.click(MainAction::SaveAndCloseSettings);
                break;
            case SettingsClick::ResetDefaults:
                f.click(MainAction::ResetSettings);
                break;
            case SettingsClick::RepairGameData:
                f.click(MainAction::RepairFromSettings);
                break;
            case SettingsClick::ChangeVideo:
                f.click(MainAction::ChangeVideo);
                break;
            case SettingsClick::UseStaticArt:
                f.click(MainAction::UseStaticArt);
                break;
            }
        }
    }
    // Calendar: pump the banner art, then the calendar window in its own top layer
    // "cal_modal_overlay"; it closes itself.
    if (f.app.calendar_open) {
        pump_banner_art(f.app.banner_art);
        const CalendarSyncState snapshot = f.app.calendar_sync.snapshot();
        const CalendarBusy busy = calendar_busy(f.app.calendar_slots);
        in_top_layer("cal_modal_overlay", calendar_window_rect({0, 0, PANEL_W, PANEL_H}), [&] {
            for (const CalendarClick& c : draw_calendar_window(
                     f.app.calendar, snapshot, busy, f.app.banner_art, {0, 0, PANEL_W, PANEL_H}, f.t))
                f.click(c);
        });
    }
    // Gift codes: the gift-code window in its own top layer; it closes itself.
    if (f.app.codes_open) {
        const CodeCatalogState catalog = f.app.codes.snapshot();
        const CodesBusy busy = codes_busy(f.app.code_slots);
        in_top_layer("codes_modal_overlay", codes_window_rect({0, 0, PANEL_W, PANEL_H}), [&] {
            for (CodesClick& c :
                 draw_codes_window(f.app.codes_view, catalog, busy, {0, 0, PANEL_W, PANEL_H}, f.t))
                f.click(std::move(c));
        });
    }
}

} // namespace launcher::main_window
