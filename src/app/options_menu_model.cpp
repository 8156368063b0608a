/*
 * Holds the options menu's fixed list of entries, filters it by install state, and gives the panel
 * height for the entries that remain.
 */
#include "app/options_menu_model.h"

#include <array>

namespace launcher {

namespace {

const std::array<MenuEntry, 6> MENU_ENTRIES = {{
    {"Repair Game Data", MainAction::RepairGameData, true},
    {"Import ZIP / .001-.003", MainAction::ImportGameData, false},
    {"Launch Game Now", MainAction::LaunchGame, false},
    {"Update with New APK", MainAction::SelectApk, false},
    {"Change Video (.mp4)", MainAction::ChangeVideo, false},
    {"Open Save Folder", MainAction::OpenSaveFolder, false},
}};

} // namespace

bool import_offered(bool game_data_installed, GameDataPhaseKind phase) {
    // Either sign of finished data is enough to withdraw the offer.
    return !game_data_installed && phase != GameDataPhaseKind::Ready;
}

std::vector<MenuEntry> menu_entries(bool game_data_installed, GameDataPhaseKind phase) {
    std::vector<MenuEntry> out;
    for (const MenuEntry& e : MENU_ENTRIES) {
        // Only the import entry depends on state; the others keep their table order.
        if (e.action == MainAction::ImportGameData && !import_offered(game_data_installed, phase)) continue;
        out.push_back(e);
    }
    return out;
}

float menu_panel_height(std::size_t entries) {
    // Six entries give 218, and five, without the import, give 185.
    return 20.0f + 33.0f * static_cast<float>(entries);
}

} // namespace launcher
