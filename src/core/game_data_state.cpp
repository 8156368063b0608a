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
    case GameDataPhaseKind::Rebuilding:
        return "Rebuilding";
    case GameDataPhaseKind::Ready:
        return "Ready";
    case GameDataPhaseKind::Failed:
        return "Failed";
    }
    return "?";
}

} // namespace launcher
