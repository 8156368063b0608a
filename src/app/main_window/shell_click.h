#pragma once
// What a click on the main window's own controls asks for: window commands, the links of the side
// and top bars, the options menu, and opening or closing a modal window.
#include <cstdint>

namespace launcher {

enum class ShellAction : std::uint8_t {
    OpenInvite,      // side_discord
    OpenWebsite,     // side_web
    ToggleOffline,   // side_net
    CloseWindow,     // win_close
    MinimiseWindow,  // win_min
    StartWindowMove, // a drag on title_drag
    OpenCloudSaves,  // top_cloud
    ToggleMenu,      // cta_menu
    CloseMenu,       // Esc, a press outside the open menu, or one of its entries
    OpenSaveFolder,  // "Open Save Folder"
    ToggleOverlay,   // a modal window's opener in the top bar
};

struct ShellClick {
    ShellAction action;
    std::uint8_t overlay = 0; // ToggleOverlay: which modal window, by its place in the feature list

    bool operator==(const ShellClick&) const = default;
};

} // namespace launcher
