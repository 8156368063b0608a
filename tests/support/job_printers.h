#pragma once
// Readable gtest output for the job records.
#include "core/game_data_state.h"

#include <ostream>

namespace launcher {

inline void PrintTo(const GameDataPhase& phase, std::ostream* os) {
    *os << phase_name(phase.kind);
    if (phase.is(GameDataPhaseKind::Failed)) *os << "(\"" << phase.failure << "\")";
}

} // namespace launcher
