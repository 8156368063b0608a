// The frame function: state in, one panel of drawing out, clicks run at the end.
#include "main/main_window.h"

#include "main/apk_card_view.h"
#include "main/launcher_app.h"
#include "main/main_window_regions_gui.h"
#include "ui_kit/colors.h"
#include "ui_kit/style.h"

#include <imgui.h>

namespace launcher {

using namespace main_window;

void LauncherApp::frame() {
    // Step 1, the 16 ms repaint, is the event loop's wait time-out; jobs wake it through
    // context.repaint.
    for (const MainClick& click : draw_main_window(*this))
        perform_main_click(*this, click);
}

std::vector<MainClick> draw_main_window(LauncherApp& app) {
    // 2. Base style.
    ui_kit::apply_base_style(ImGui::GetStyle());
    // 3. Video frame: the background-video decoder is not built yet.
    // 4. Job snapshot.
    Frame f{app, app.job.snapshot(), std::nullopt, 0.0f, nullptr, {}};
    // 5. Installed write-back.
    if (f.job.phase.is(JobPhaseKind::Ready) && !app.config.game_data_installed) {
        app.config.game_data_installed = true;
        app.save_config();
    }
    // 6. Update check, on the snapshot of step 4 (one lock per frame is enough).
    f.update_version = update_version(f.job.latest_release, app.config.installed_version);
    // 7. Frame clock.
    f.t = app.frame_clock();

    // 8. The central panel covers the whole window.
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(PANEL_W, PANEL_H));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, PANEL_ROUNDING);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0, 0, 0, 0));
    ImGui::Begin("central_panel", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoScrollWithMouse |
                     ImGuiWindowFlags_NoNav);
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(3);
    f.dl = ImGui::GetWindowDrawList();
    f.dl->AddRectFilled(ImVec2(0, 0), ImVec2(PANEL_W, PANEL_H), PANEL_FILL, PANEL_ROUNDING);
    f.dl->AddRect(ImVec2(0, 0), ImVec2(PANEL_W, PANEL_H), ui_kit::with_alpha(ui_kit::TEAL, 90),
                  PANEL_ROUNDING, 0, 1.3f);

    draw_background(f);                      // 9
    draw_side_bar(f);                        // 10–12
    draw_title_bar(f);                       // 13–15
    draw_top_bar(f);                         // 16
    draw_title_drag(f);                      // 13: the drag strip sits under the buttons of 15 and 16
    draw_release_card(f);                    // 17
    draw_apk_card(f);                        // 18
    draw_main_card(f);                       // 19
    if (app.menu_open) draw_options_menu(f); // 20
    draw_modal_windows(f);                   // 21, settings part (inside the panel)
    ImGui::End();
    return std::move(f.clicks);
}

} // namespace launcher
