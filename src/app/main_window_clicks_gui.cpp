// What each click of the main window does.
#include "app/launcher_app.h"
#include "app/main_window.h"
#include "processes/web_service.h"

namespace launcher {

namespace {

// Turns each main-window action into a call or a flag change on the app, through one switch.
// Clicks from the settings, codes and calendar windows arrive as the same MainClick, the last two
// with their details in its payload. The codes and calendar windows have separate open flags, so
// the branch that opens one must clear the other and close the settings itself. Window commands
// may be unset and are then skipped.
void run(const std::function<void()>& command) {
    if (command) command();
}

} // namespace

void perform_main_click(LauncherApp& app, const MainClick& click) {
    // Done before the switch, so a menu entry closes the menu even when its action breaks off
    // early.
    if (click.from_menu) app.menu_open = false;
    const Endpoints& links = app.context.endpoints;
    switch (click.action) {
    case MainAction::OpenInvite:
        app.open_url(links.invite_url);
        break;
    case MainAction::OpenWebsite:
        app.open_url(links.website_base);
        break;
    case MainAction::ToggleOffline:
        // Only the game sees the flag, at its next launch.
        app.config.offline_mode = !app.config.offline_mode;
        app.save_config();
        break;
    case MainAction::CloseWindow:
        // Runs before the window command, so the app's own shutdown has returned by the time the
        // window is told to close.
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
        if (app.settings_open) {
            app.close_settings();
        } else {
            app.settings_open = true;
        }
        break;
    case MainAction::ToggleCodes:
        // Both tools work on the save through the bridge server in the game folder.
        if (!app.codes_open && !app.game_folder_ready()) break;
        app.codes_open = !app.codes_open;
        // Tests the flag after the flip: false to true runs this block, true to false skips it, so
        // closing starts no sync.
        if (app.codes_open) {
            app.close_settings();
            app.calendar_open = false;
            app.start_preset_sync();
        }
        break;
    case MainAction::ToggleCalendar:
        if (!app.calendar_open && !app.game_folder_ready()) break;
        app.calendar_open = !app.calendar_open;
        // As with the codes, this block runs on opening only. The banner-art retry therefore
        // happens once per opening, before the calendar sync starts.
        if (app.calendar_open) {
            app.close_settings();
            app.codes_open = false;
            retry_failed_banner_art(app.banner_art);
            app.start_calendar_sync();
        }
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
    case MainAction::Download:
        app.start_download();
        break;
    case MainAction::Pause:
        app.game_data.request_stop();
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
        app.choose_background_video();
        break;
    case MainAction::OpenSaveFolder:
        app.open_save_folder();
        break;
    case MainAction::OpenDownloadPage:
        app.open_url(download_page_link(links));
        break;
    case MainAction::CodesWindow:
        // get_if gives null when the payload holds another type, so a click with the wrong payload
        // is ignored instead of throwing.
        if (const auto* codes = std::get_if<CodesClick>(&click.payload)) app.perform_codes_click(*codes);
        break;
    case MainAction::CalendarWindow:
        if (const auto* cal = std::get_if<CalendarClick>(&click.payload)) app.perform_calendar_click(*cal);
        break;
    case MainAction::SaveAndCloseSettings:
        app.close_settings();
        break;
    case MainAction::ResetSettings:
        app.reset_settings();
        break;
    case MainAction::RepairFromSettings:
        // A repair that cannot start now says why in the window, which stays open.
        if (app.game_data.running()) {
            app.settings_notice = REPAIR_WAITS_TEXT;
        } else if (app.rebuild.running()) {
            app.settings_notice = GAME_DATA_WAITS_TEXT;
        } else {
            // Only this branch closes the settings, since the other two need the window open to
            // show their notice.
            app.close_settings();
            app.start_repair();
        }
        break;
    case MainAction::UseStaticArt:
        app.use_static_art();
        break;
    }
}

} // namespace launcher
