#pragma once
// What a game-data job is handed: the task handle over its record, with the few ways such a job
// writes that record written once.
#include "core/job_state.h"
#include "core/task.h"

#include <string>
#include <utility>

namespace launcher {

struct JobContext : Task<JobState> {
    JobContext(Shared<JobState> job, Repaint repaint_to, PauseFlag pause = {}, ProgressSpan part = {})
        : Task<JobState>{std::move(job), std::move(repaint_to), std::move(pause), part} {}
    explicit JobContext(Task<JobState> task) : Task<JobState>(std::move(task)) {}

    bool pause_requested() const { return stop_requested(); }

    // The same job filling only `inner` of its progress span.
    JobContext within(ProgressSpan inner) const { return JobContext(Task::within(inner)); }

    void set_status(std::string text) const {
        publish([&](JobState& s) { s.status = std::move(text); });
    }

    void set_progress(float progress, std::string status) const {
        publish([&](JobState& s) {
            s.progress = progress;
            s.status = std::move(status);
        });
    }

    void fail(std::string text) const {
        publish([&](JobState& s) {
            s.phase = JobPhase::failed(std::move(text));
            // The data on disk is no complete install until an extraction ends clean again.
            if (s.installed_marker_removed) s.install_outcome = InstallOutcome::MarkerRemoved;
        });
    }
};

} // namespace launcher
