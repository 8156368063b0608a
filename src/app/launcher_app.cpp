#include "app/launcher_app.h"

#include "core/embedded_assets.h"
#include "core/startup.h"
#include "platform/files.h"
#include "settings/settings_options.h"
#include "ui_kit/fonts.h"

#include <imgui.h>

namespace launcher {

LauncherApp::LauncherApp(AppContext ctx) : context(std::move(ctx)) {
    ui_kit::build_fonts(*ImGui::GetIO().Fonts);
    if (!context.install_root && context.locate_install_root)
        context.install_root = context.locate_install_root();
    game_folder_missing = !context.install_root;
    install_root = context.install_root.value_or(platform::path_from_utf8(BUILTIN_ROOT));
    LoadedConfig loaded = load_config_file(install_root);
    config = loaded.config;
    config_unreadable = loaded.unreadable;
    clamp_to_offered(config);
    // The background-video default and the installed marker adjust the settings in memory only.
    apply_startup_adjustments(config, install_root);
    // The main card starts from what is on disk: installed, part files of a paused download, or idle.
    game_data =
        TaskSlot<JobState>(Shared<JobState>(initial_job_state(install_root, config.game_data_installed,
                                                              web_domain(context.endpoints))),
                           context.repaint, true);
    if (game_folder_missing) game_data.record().lock()->phase = JobPhase::failed(GAME_FOLDER_MISSING);
    rebuild = TaskSlot<RebuildState>({}, context.repaint);
    release_feed = TaskSlot<ReleaseFeedState>({}, context.repaint);
    game_launch = TaskSlot<GameLaunchState>({}, context.repaint);
    calendar_slots = make_calendar_slots(calendar_sync, context.repaint);
    code_slots = make_code_slots(codes, context.repaint);
    if (context.load_texture) {
        hero_texture = context.load_texture("hero", assets::hero_jpg());
        banner_texture = context.load_texture("banner", assets::banner_png());
        app_icon_texture = context.load_texture("app_icon", assets::app_icon_png());
    }
    start_background_video();
    main_thread = std::make_shared<MainThreadQueue>(context.repaint);
    set_up_banner_art();
    start_release_feed();
    start_time = std::chrono::steady_clock::now();
}

LauncherApp::~LauncherApp() {
    if (!context.release_texture) return;
    for (auto* t : {&hero_texture, &banner_texture, &app_icon_texture, &video_texture}) {
        if (*t) context.release_texture(**t);
    }
}

void LauncherApp::save_config() {
    if (game_folder_missing) return;
    // A file that could not be read is kept aside before the first save replaces it; while that
    // copy cannot be made, nothing is written over the file.
    if (config_unreadable) {
        if (!keep_unreadable_config(install_root)) return;
        config_unreadable = false;
    }
    (void)launcher::save_config(install_root, config);
}

void LauncherApp::close_settings() {
    if (!settings_open) return;
    save_config();
    settings_open = false;
    settings_notice.reset();
}

void LauncherApp::shut_down() {
    close_settings();
}

bool LauncherApp::game_folder_ready() {
    if (!game_folder_missing) return true;
    game_data.publish([](JobState& s) { s.phase = JobPhase::failed(GAME_FOLDER_MISSING); });
    return false;
}

float LauncherApp::frame_clock() const {
    if (fixed_clock) return *fixed_clock;
    return std::chrono::duration<float>(std::chrono::steady_clock::now() - start_time).count();
}

} // namespace launcher
