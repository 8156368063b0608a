#pragma once
// What the main card's action button shows in each phase: a plain record the view only paints.
#include "app/click.h"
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
    std::optional<Click> action;        // none while a job works
    std::optional<std::string> failure; // shown in error red above the button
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
