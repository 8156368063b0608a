// What each click of the main window does.
#include "app/launcher_app.h"
#include "processes/links.h"

#include <type_traits>
#include <variant>

namespace launcher {

namespace {

// Turns each click into its effect on the app. LauncherApp::perform() takes the click's type out
// of the variant: main-window and settings clicks each go to a switch of their own, and other
// types go to the modal feature with that ClickType. The handlers set the app's flags or call its
// methods, and `overlay` holds the one open modal, or None. Window commands are callbacks that may
// be empty, and an empty one is skipped.
void run(const std::function<void()>& command) {
    if (command) command();
}

// Opening an overlay closes the settings and whichever overlay was open. Both tools work on the
// save through the bridge server in the game folder.
void toggle_overlay(LauncherApp& app, Overlay which) {
    // Closing comes before the game folder check, so an open overlay can be closed even when that
    // check would refuse.
    if (app.overlay == which) {
        app.overlay = Overlay::None;
        return;
    }
    // A refusal returns before anything changes, so the settings and the overlay that was open
    // stay as they were.
    if (app.refuse_without_game_folder()) return;
    app.overlay = which;
    app.close_settings();
    // `which` is known only at run time, so the whole modal list is walked and just the matching
    // feature is opened.
    app.for_each_modal([&](Overlay value, auto& feature) {
        if (value == which) feature.open(app.install);
    });
}

void perform_main_click(LauncherApp& app, const MainClick& click) {
    if (click.from_menu) app.menu_open = false;
    const Endpoints& links = app.install.endpoints;
    switch (click.action) {
    case MainAction::OpenInvite:
        app.open_url(links.invite_url);
        break;
    case MainAction::OpenWebsite:
        app.open_url(links.website_base);
        break;
    case MainAction::ToggleOffline:
        // Only the game sees the flag, at its next launch.
        app.install.config.offline_mode = !app.install.config.offline_mode;
        // Saved with the click itself, not when the settings close.
        app.install.save_config();
        break;
    case MainAction::CloseWindow:
        // The app shuts down before the window is told to close, and does so even when no close
        // command is set.
        app.shut_down();
        run(app.context.window.close);
        break;
    case MainAction::MinimiseWindow:
        run(app.context.window.minimise);
        break;
    case MainAction::StartWindowMove:
        run(app.context.window.start_move);
        break;
    case MainAction::ToggleSettings:
        // Opening only raises the flag, while closing goes through close_settings(), as it does
        // for SaveAndClose and for an overlay that opens.
        if (app.settings_open) {
            app.close_settings();
        } else {
            app.settings_open = true;
        }
        break;
    case MainAction::ToggleCodes:
        toggle_overlay(app, Overlay::Codes);
        break;
    case MainAction::ToggleCalendar:
        toggle_overlay(app, Overlay::Calendar);
        break;
    case MainAction::OpenCloudSaves:
        app.open_url(links.cloud_saves_url);
        break;
    case MainAction::SelectApk:
        app.select_apk_and_rebuild();
        break;
    case MainAction::ToggleMenu:
        app.menu_open = !app.menu_open;
        break;
    case MainAction::CloseMenu:
        app.menu_open = false;
        break;
    case MainAction::Download:
        app.start_download();
        break;
    case MainAction::Pause:
        app.game_data.pause();
        break;
    case MainAction::LaunchGame:
        app.launch_game();
        break;
    case MainAction::ImportGameData:
        app.import_game_data_dialog();
        break;
    case MainAction::RepairGameData:
        app.start_repair();
        break;
    case MainAction::ChangeVideo:
        app.video.choose(app.context, app.install);
        break;
    case MainAction::OpenSaveFolder:
        app.open_save_folder();
        break;
    case MainAction::OpenDownloadPage:
        app.open_url(download_page_link(links));
        break;
    }
}

void perform_settings_click(LauncherApp& app, SettingsClick click) {
    switch (click) {
    case SettingsClick::SaveAndClose:
        app.close_settings();
        break;
    case SettingsClick::ResetDefaults:
        app.reset_settings();
        break;
    case SettingsClick::RepairGameData:
        // A repair that cannot start now says why in the window, which stays open.
        if (auto refused = app.game_data.jobs.check_start()) {
            app.settings_notice = refused->reason();
        } else {
            app.close_settings();
            app.start_repair();
        }
        break;
    case SettingsClick::ChangeVideo:
        app.video.choose(app.context, app.install);
        break;
    case SettingsClick::UseStaticArt:
        app.video.use_static_art(app.context, app.install);
        break;
    case SettingsClick::OpenLogFolder:
        // Without an opener the click does nothing.
        if (app.context.open_log_folder)
            app.watch_opener(app.context.open_log_folder(app.install.root), "Could not open the log folder");
        break;
    }
}

} // namespace

void LauncherApp::perform(const Click& click) {
    std::visit(
        [this](const auto& c) {
            using C = std::decay_t<decltype(c)>;
            // The choice is made at compile time, so each handler is compiled only for the click
            // type it accepts; a plain `if` would not build.
            if constexpr (std::is_same_v<C, MainClick>) {
                perform_main_click(*this, c);
            } else if constexpr (std::is_same_v<C, SettingsClick>) {
                perform_settings_click(*this, c);
            } else {
                // The modal window whose click it is; a click that closes it leaves none open.
                for_each_modal([&]<class F>(Overlay, F& feature) {
                    // Only the feature whose ClickType matches has its perform() compiled with
                    // this click.
                    if constexpr (std::is_same_v<C, typename F::ClickType>) {
                        if (!feature.perform(c, context, install)) overlay = Overlay::None;
                    }
                });
            }
        },
        click);
}

} // namespace launcher
