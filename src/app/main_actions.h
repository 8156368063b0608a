#pragma once
// What a click on the main window's own controls asks for. The frame collects these while drawing
// and runs them when the drawing is done, so dialogs and jobs never start in the middle of a
// half-built frame.
#include <cstdint>

namespace launcher {

enum class MainAction : std::uint8_t {
    OpenInvite,       // side_discord
    OpenWebsite,      // side_web
    ToggleOffline,    // side_net
    CloseWindow,      // win_close
    MinimiseWindow,   // win_min
    StartWindowMove,  // a drag on title_drag
    ToggleSettings,   // win_set
    ToggleCodes,      // top_codes
    ToggleCalendar,   // top_cal
    OpenCloudSaves,   // top_cloud
    SelectApk,        // APK card, "Update with New APK"
    ToggleMenu,       // cta_menu
    CloseMenu,        // Esc or a press outside the open menu
    Download,         // DOWNLOAD, RESUME DOWNLOAD
    Pause,            // PAUSE
    LaunchGame,       // START GAME, "Launch Game Now"
    ImportGameData,   // import line, "Import ZIP / .001-.003"
    RepairGameData,   // "Repair Game Data"
    ChangeVideo,      // "Change Video (.mp4)"
    OpenSaveFolder,   // "Open Save Folder"
    OpenDownloadPage, // "WEB" of the patch notes
};

struct MainClick {
    MainAction action;
    bool from_menu = false; // menu entries close the menu before their action runs

    bool operator==(const MainClick&) const = default;
};

} // namespace launcher
