#include "app/launcher_app.h"

#include "core/embedded_assets.h"
#include "core/startup.h"
#include "ui_kit/fonts.h"

#include <imgui.h>

namespace launcher {

LauncherApp::LauncherApp(AppContext ctx) : context(std::move(ctx)) {
    ui_kit::build_fonts(*ImGui::GetIO().Fonts);
    install_root = context.install_root ? *context.install_root : find_install_root();
    config = load_config(install_root);
    // The background-video default and the installed marker adjust the settings in memory only.
    apply_startup_adjustments(config, install_root);
    // The main card starts from what is on disk: installed, part files of a paused download, or idle.
    job = SharedJobState(
        initial_job_state(install_root, config.game_data_installed, web_domain(context.endpoints)));
    if (context.load_texture) {
        hero_texture = context.load_texture("hero", assets::hero_jpg());
        banner_texture = context.load_texture("banner", assets::banner_png());
        app_icon_texture = context.load_texture("app_icon", assets::app_icon_png());
    }
    start_background_video();
    main_thread = std::make_shared<MainThreadQueue>(context.repaint);
    start_release_feed();
    start_time = std::chrono::steady_clock::now();
}

LauncherApp::~LauncherApp() {
    if (!context.free_texture) return;
    for (auto* t : {&hero_texture, &banner_texture, &app_icon_texture, &video_texture}) {
        if (*t) context.free_texture(**t);
    }
}

void LauncherApp::save_config() {
    (void)launcher::save_config(install_root, config);
}

float LauncherApp::frame_clock() const {
    if (fixed_clock) return *fixed_clock;
    return std::chrono::duration<float>(std::chrono::steady_clock::now() - start_time).count();
}

} // namespace launcher
