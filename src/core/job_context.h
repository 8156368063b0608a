#pragma once
// What a game-data or update job is handed: its record, the way to wake the window and the pause
// flag, with the few ways a job writes its record written once.
#include "core/job_state.h"
#include "core/jobs.h"

#include <string>
#include <utility>

namespace launcher {

struct JobContext {
    SharedJobState job;
    Repaint repaint;
    PauseFlag pause; // may be empty: the job cannot be paused

    bool pause_requested() const { return pause && pause->load(); }

    // Runs `change` on the record under its lock, then asks for a repaint.
    template <class Change> void publish(Change&& change) const {
        {
            auto state = job.lock();
            std::forward<Change>(change)(*state);
        }
        request_repaint(repaint);
    }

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
        publish([&](JobState& s) { s.phase = JobPhase::failed(std::move(text)); });
    }
};

} // namespace launcher
