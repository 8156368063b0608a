#pragma once
// The "More Options & Repair" menu's entries and the import offer, by install state.
#include "app/main_actions.h"
#include "core/game_data_state.h"

#include <vector>

namespace launcher {

struct MenuEntry {
    const char* label;
    MainAction action;
    bool warning; // "Repair Game Data" is drawn in gold
};

// The import line and the menu's import entry exist only before the game data is installed.
bool import_offered(bool game_data_installed, GameDataPhaseKind phase);

std::vector<MenuEntry> menu_entries(bool game_data_installed, GameDataPhaseKind phase);

// 10 above and below the entries, 33 per entry.
float menu_panel_height(std::size_t entries);

} // namespace launcher
