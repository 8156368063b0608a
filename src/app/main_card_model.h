#pragma once
// What the main card's action button shows in each phase: a plain record the view only paints.
#include "app/main_actions.h"
#include "core/game_data_state.h"
#include "updates/apk_rebuild.h"

#include <optional>
#include <string>

namespace launcher {

enum class CardIcon { Download, Pause, Play, Spinner };

struct MainCardModel {
    bool hero = false; // the progress button; otherwise the pill button
    std::string label;
    std::optional<std::string> hover_label;
    std::string status_line; // hero only
    float progress = 0.0f;   // hero only
    bool gold = false;
    bool enabled = true;
    CardIcon icon = CardIcon::Download;
    std::optional<MainAction> action;   // none while a job works
    std::optional<std::string> failure; // shown in error red above the button
};

// A rebuild and a game-data job never run at once; the one asked for second is refused with these.
inline constexpr const char* REBUILD_WAITS_TEXT =
    "Game data is still installing \u2014 rebuild the APK after it";
inline constexpr const char* GAME_DATA_WAITS_TEXT = "The APK rebuild is running \u2014 wait for it to finish";
inline constexpr const char* REPAIR_WAITS_TEXT =
    "A download, import or repair is running \u2014 repair after it ends";

enum class CardBlocker { GameData, Rebuild };
struct CardRefusal {
    CardBlocker by; // the refusal stands while this is still in the way
    std::string text;
};

// round(100 × progress) as a whole number; negative (and NaN) count as 0.
int progress_percent(float progress);

// The card from the game-data record; a running rebuild takes the button, a failed one and a
// refusal or a passing notice (`notice`) take the line above it. While START GAME's job runs
// (`launching`) the button shows STARTING… and takes no click.
MainCardModel main_card_model(const GameDataState& job, const RebuildState& rebuild = {},
                              const std::optional<std::string>& notice = std::nullopt,
                              bool launching = false);

} // namespace launcher
