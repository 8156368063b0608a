/*
 * Turns a job's start and its end into one log line each, a failure as a warning and other ends as
 * information.
 */
#include "core/job_log.h"

#include "platform/log.h"

namespace launcher {

void log_job_start(std::string_view job, std::string_view detail) {
    if (detail.empty()) {
        platform::log_info("{}: started", job);
    } else {
        platform::log_info("{}: started ({})", job, detail);
    }
}

// A failed phase logs its own failure text and leaves `status` out; the other phases log their
// name with the status.
void log_job_end(std::string_view job, const GameDataPhase& phase, std::string_view status) {
    if (phase.is(GameDataPhaseKind::Failed)) {
        platform::log_warn("{}: failed: {}", job, phase.failure);
    } else {
        platform::log_info("{}: ended {}: {}", job, phase_name(phase.kind), status);
    }
}

void log_job_end(std::string_view job, std::string_view status, bool failed) {
    if (failed) {
        platform::log_warn("{}: failed: {}", job, status);
    } else {
        platform::log_info("{}: ended: {}", job, status);
    }
}

} // namespace launcher
