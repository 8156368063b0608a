#include "app/launcher_app.h"

#include "core/embedded_assets.h"
#include "core/launcher_log.h"
#include "core/startup.h"
#include "platform/file_dialog.h"
#include "platform/files.h"
#include "processes/links.h"
#include "settings/settings_options.h"
#include "ui_kit/fonts.h"

#include <imgui.h>

namespace launcher {

AppContext::AppContext() {
    locate_install_root = ::launcher::locate_install_root;
    file_dialog = platform::open_file_dialog;
    open_url = ::launcher::open_url;
    open_save_folder = ::launcher::open_save_folder;
    open_log_folder = ::launcher::open_log_folder;
    set_clipboard = toolkit_clipboard;
}

void toolkit_clipboard(const std::string& text) {
    ImGui::SetClipboardText(text.c_str());
}

LauncherApp::LauncherApp(AppContext ctx) : context(std::move(ctx)) {
    if (!ui_kit::fonts_built(*ImGui::GetIO().Fonts, context.display_scale))
        ui_kit::build_fonts(*ImGui::GetIO().Fonts, context.display_scale);
    if (!context.install_root && context.locate_install_root)
        context.install_root = context.locate_install_root();
    install.folder_missing = !context.install_root;
    install.root = context.install_root.value_or(platform::path_from_utf8(BUILTIN_ROOT));
    install.endpoints = context.endpoints;
    LoadedConfig loaded = load_config_file(install.root);
    install.config = loaded.config;
    install.config_unreadable = loaded.unreadable;
    clamp_to_offered(install.config);
    // The background-video default and the installed marker adjust the settings in memory only.
    apply_startup_adjustments(install.config, install.root);
    // The main card starts from what is on disk: installed, part files of a paused download, or idle.
    main_thread = std::make_shared<MainThreadQueue>(context.repaint);
    GameDataState first = initial_game_data_state(install.root, install.config.game_data_installed,
                                                  web_domain(install.endpoints));
    if (install.folder_missing) first.phase = GameDataPhase::failed(GAME_FOLDER_MISSING);
    game_data.set_up(std::move(first), context.repaint, main_thread, install.game_files);
    updates.set_up(context.repaint, install.game_files);
    game_launch.set_up(context.repaint, main_thread);
    codes = CodesFeature(context.repaint);
    if (context.load_texture) {
        hero_texture = context.load_texture("hero", assets::hero_jpg());
        banner_texture = context.load_texture("banner", assets::banner_png());
        app_icon_texture = context.load_texture("app_icon", assets::app_icon_png());
    }
    video.start(install);
    calendar.set_up(install, context, main_thread);
    updates.check_release_feed(install);
    start_time = std::chrono::steady_clock::now();
    if (!install.folder_missing)
        if (auto crash = take_crash_notice(install.root))
            notice = Notice{std::move(*crash), CRASH_NOTICE_SECONDS};
}

LauncherApp::~LauncherApp() {
    if (!context.release_texture) return;
    for (auto* t : {&hero_texture, &banner_texture, &app_icon_texture, &video.texture}) {
        if (*t) context.release_texture(**t);
    }
}

void LauncherApp::close_settings() {
    if (!settings_open) return;
    install.save_config();
    settings_open = false;
    settings_notice.reset();
}

void LauncherApp::shut_down() {
    close_settings();
}

float LauncherApp::frame_clock() const {
    if (fixed_clock) return *fixed_clock;
    return std::chrono::duration<float>(std::chrono::steady_clock::now() - start_time).count();
}

} // namespace launcher
