#include "main/launcher_app.h"

#include "main/embedded_assets.h"
#include "main/startup.h"
#include "ui_kit/fonts.h"

#include <imgui.h>

namespace launcher {

LauncherApp::LauncherApp(AppContext ctx) : context(std::move(ctx)) {
    // 1. Fonts.
    ui_kit::build_fonts(*ImGui::GetIO().Fonts);
    // 2.–3. Install root and settings.
    install_root = context.install_root ? *context.install_root : find_install_root();
    config = load_config(install_root);
    // 4.–5. Background-video default and installed marker (memory only).
    apply_startup_adjustments(config, install_root);
    // 6. The first phase of the main card, from the disk.
    job = SharedJobState(initial_job_state(install_root, config.game_data_installed, web_domain(context.endpoints)));
    // 7. Textures.
    if (context.load_texture) {
        hero_texture = context.load_texture("hero", assets::hero_jpg());
        banner_texture = context.load_texture("banner", assets::banner_png());
        app_icon_texture = context.load_texture("app_icon", assets::app_icon_png());
    }
    // 8. Background video: not built yet.
    // 9. Release feed.
    start_release_feed();
    // 10. The rest of the state keeps its initial values.
    start_time = std::chrono::steady_clock::now();
}

LauncherApp::~LauncherApp() {
    for (auto* t : {&hero_texture, &banner_texture, &app_icon_texture, &video_texture}) {
        if (*t && context.load_texture) ui_kit::free_texture(**t);
    }
}

void LauncherApp::save_config() { (void)launcher::save_config(install_root, config); }

float LauncherApp::frame_clock() const {
    return std::chrono::duration<float>(std::chrono::steady_clock::now() - start_time).count();
}

} // namespace launcher
