#pragma once
// What the main card's action button shows in each phase: a plain record the view only paints.
#include "app/main_actions.h"
#include "core/job_state.h"

#include <optional>
#include <string>

namespace launcher {

enum class CardIcon { Download, Pause, Play, Spinner };

struct MainCardView {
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

// round(100 × progress) as a whole number; negative (and NaN) count as 0.
int progress_percent(float progress);

MainCardView main_card_view(const JobState& job);

} // namespace launcher
