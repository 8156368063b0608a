// The frame function: state in, one panel of drawing out, clicks run at the end.
#include "app/main_window.h"

#include "app/apk_card_view.h"
#include "app/launcher_app.h"
#include "app/main_window_regions_gui.h"
#include "ui_kit/colors.h"
#include "ui_kit/style.h"

#include <utility>

#include <imgui.h>

namespace launcher {

using namespace main_window;

// A finished install is remembered in the settings file, and so is a failed extraction that took
// the installed marker away, so that a restart does not offer START GAME over incomplete data. Only
// the game-data jobs say so, and only after the frame: drawing changes no setting.
void LauncherApp::apply_job_outcomes() {
    const std::optional<InstallOutcome> outcome =
        std::exchange(game_data.record().lock()->install_outcome, std::nullopt);
    if (outcome) {
        const bool installed = *outcome == InstallOutcome::Installed;
        if (config.game_data_installed != installed) {
            config.game_data_installed = installed;
            save_config();
        }
    }
    if (card_refusal && !card_notice()) card_refusal.reset();
    take_launched_game();
    check_openers();
}

std::optional<std::string> LauncherApp::card_notice() const {
    if (!card_refusal) return std::nullopt;
    const bool holds = card_refusal->by == CardBlocker::GameData ? game_data_busy() : rebuild.running();
    if (!holds) return std::nullopt;
    return card_refusal->text;
}

void LauncherApp::rest() {
    main_thread->drain();
    if (video) video->set_paused(true); // nothing shows it; the next drawn frame lets it go on
    apply_job_outcomes();
}

std::vector<MainClick> LauncherApp::frame() {
    // The event loop paces frames; jobs wake it early through context.repaint.
    main_thread->drain();
    upload_video_frame(); // before anything is drawn, so this frame shows the newest picture
    std::vector<MainClick> clicks = draw_main_window(*this);
    // A limit picked in the settings reaches a running transfer at its next chunk.
    download_limit->store(config.download_limit_mb_s);
    escape_pressed = false;
    for (const MainClick& click : clicks)
        perform_main_click(*this, click);
    apply_job_outcomes();
    return clicks;
}

std::vector<MainClick> draw_main_window(LauncherApp& app) {
    ui_kit::apply_base_style(ImGui::GetStyle());
    // One copy of the job record per frame; everything below draws from it.
    Frame f{app,
            app.game_data.snapshot(),
            app.rebuild.snapshot(),
            app.release_feed.snapshot(),
            app.current_notice() ? app.current_notice() : app.card_notice(),
            std::nullopt,
            0.0f,
            nullptr,
            {}};
    f.launching = app.game_launch.running();
    // The update check reads the same copy (one lock per frame is enough).
    f.update_version = update_version(f.feed.latest_release, app.config.installed_version);
    f.t = app.frame_clock();

    // The central panel covers the whole window.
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

    draw_background(f);
    draw_side_bar(f);
    draw_title_bar(f);
    draw_top_bar(f);
    draw_title_drag(f); // after the buttons above it, so they take their clicks first
    draw_release_card(f);
    draw_apk_card(f);
    draw_main_card(f);
    if (app.menu_open) draw_options_menu(f);
    draw_modal_windows(f);
    ImGui::End();
    return std::move(f.clicks);
}

} // namespace launcher
