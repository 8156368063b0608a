/*
 * Turns the game-data record, the rebuild record, a notice and the launching flag into the card's
 * button and the line above it. A running rebuild decides the card alone; otherwise the job's
 * phase picks the button, and later sources overwrite the failure line. Nothing is kept between
 * calls.
 */
#include "app/main_window/main_card_model.h"

#include <cmath>

namespace launcher {

int progress_percent(float progress) {
    // The negated test also catches NaN, which compares false with everything and must not reach
    // lround. Halves round away from zero: 0.125 gives 12.5, so 13.
    if (!(progress > 0.0f)) return 0;
    return static_cast<int>(std::lround(100.0 * static_cast<double>(progress)));
}

MainCardModel main_card_model(const GameDataState& job, const RebuildState& rebuild,
                              const std::optional<std::string>& notice, bool launching) {
    const std::string p = std::to_string(progress_percent(job.progress));
    MainCardModel v;
    // Fills the progress button with the job's own status line; the rebuild branch replaces that
    // line afterwards.
    auto hero = [&](std::string label, std::optional<std::string> hover, float progress, bool gold,
                    bool enabled, CardIcon icon, std::optional<Click> action) {
        v.hero = true;
        v.label = std::move(label);
        v.hover_label = std::move(hover);
        v.status_line = job.status;
        v.progress = progress;
        v.gold = gold;
        v.enabled = enabled;
        v.icon = icon;
        v.action = action;
    };
    // Returns before the job's phase is looked at, so no download or start can be clicked during a
    // rebuild. The bar stands at a fixed half, not a measured progress.
    if (rebuild.phase == RebuildPhase::Rebuilding) {
        hero("REBUILDING APK...", std::nullopt, 0.5f, true, false, CardIcon::Spinner, std::nullopt);
        v.status_line = rebuild.status;
        if (notice) v.failure = notice;
        return v;
    }
    switch (job.phase.kind) {
    // A failed job keeps its reason and falls through to offer DOWNLOAD again.
    case GameDataPhaseKind::Failed:
        v.failure = job.phase.failure;
        [[fallthrough]];
    case GameDataPhaseKind::Idle:
        v.label = "DOWNLOAD";
        v.icon = CardIcon::Download;
        v.action = GameDataClick::Download;
        break;
    case GameDataPhaseKind::Downloading:
        hero("DOWNLOADING  " + p + "%", "PAUSE  \xE2\x80\xA2  " + p + "%", job.progress, false, true,
             CardIcon::Pause, GameDataClick::Pause);
        break;
    case GameDataPhaseKind::Paused:
        // Without a known total the percentage is left out of the label.
        hero(job.total_known ? "PAUSED  " + p + "%" : "PAUSED", "RESUME DOWNLOAD", job.progress, true, true,
             CardIcon::Download, GameDataClick::Resume);
        break;
    case GameDataPhaseKind::Extracting:
        hero("EXTRACTING  " + p + "%", std::nullopt, job.progress, false, false, CardIcon::Spinner,
             std::nullopt);
        break;
    case GameDataPhaseKind::Repairing: // a click stops it; what it mended stays
        hero("REPAIRING  " + p + "%", "STOP REPAIR", job.progress, true, true, CardIcon::Spinner,
             GameDataClick::Pause);
        break;
    case GameDataPhaseKind::Ready:
        v.label = launching ? "STARTING\u2026" : "START GAME";
        v.icon = launching ? CardIcon::Spinner : CardIcon::Play;
        v.enabled = !launching;
        if (!launching) v.action = LaunchClick::StartGame;
        break;
    }
    // Order sets priority: a failed rebuild replaces the job's failure, and a notice replaces
    // both.
    if (rebuild.phase == RebuildPhase::Failed) v.failure = rebuild.failure;
    if (notice) v.failure = notice;
    return v;
}

} // namespace launcher
