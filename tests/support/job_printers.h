#pragma once
// Readable gtest output for the job records.
#include "core/job_state.h"

#include <ostream>

namespace launcher {

inline void PrintTo(const JobPhase& phase, std::ostream* os) {
    *os << phase_name(phase.kind);
    if (phase.is(JobPhaseKind::Failed)) *os << "(\"" << phase.failure << "\")";
}

} // namespace launcher
