/*
 * Gives each phase kind a fixed English name and ends a job's record as Failed, noting when that
 * failure leaves no complete install on disk.
 */
#include "core/game_data_state.h"

namespace launcher {

const char* phase_name(GameDataPhaseKind kind) {
    switch (kind) {
    case GameDataPhaseKind::Idle:
        return "Idle";
    case GameDataPhaseKind::Downloading:
        return "Downloading";
    case GameDataPhaseKind::Paused:
        return "Paused";
    case GameDataPhaseKind::Extracting:
        return "Extracting";
    case GameDataPhaseKind::Repairing:
        return "Repairing";
    case GameDataPhaseKind::Ready:
        return "Ready";
    case GameDataPhaseKind::Failed:
        return "Failed";
    }
    // Reached only by a value outside the enum, since every kind returns above.
    return "?";
}

void record_failed(GameDataState& state, std::string text) {
    state.phase = GameDataPhase::failed(std::move(text));
    // With the marker still in place, install_outcome keeps whatever it held.
    if (state.installed_marker_removed) state.install_outcome = InstallOutcome::MarkerRemoved;
}

} // namespace launcher
