/*
 * Maps each job phase to a fixed English word; the results are string literals, so a caller must
 * not free them.
 */
#include "core/job_state.h"

namespace launcher {

const char* phase_name(JobPhaseKind kind) {
    switch (kind) {
    case JobPhaseKind::Idle:
        return "Idle";
    case JobPhaseKind::Downloading:
        return "Downloading";
    case JobPhaseKind::Paused:
        return "Paused";
    case JobPhaseKind::Extracting:
        return "Extracting";
    case JobPhaseKind::Repairing:
        return "Repairing";
    case JobPhaseKind::Rebuilding:
        return "Rebuilding";
    case JobPhaseKind::Ready:
        return "Ready";
    case JobPhaseKind::Failed:
        return "Failed";
    }
    // Reached only by a value outside the enumerators; with no default case, compilers can warn
    // about an unhandled new phase.
    return "?";
}

} // namespace launcher
