#pragma once
// What a game-data job is handed: the task handle over its record, with the few ways such a job
// writes that record written once.
#include "core/game_data_state.h"
#include "core/task.h"

#include <string>
#include <utility>

namespace launcher {

struct GameDataTask : Task<GameDataState> {
    GameDataTask(Shared<GameDataState> job, Repaint repaint_to, StopFlag pause = {}, ProgressSpan part = {})
        : Task<GameDataState>{std::move(job), std::move(repaint_to), std::move(pause), part} {}
    explicit GameDataTask(Task<GameDataState> task) : Task<GameDataState>(std::move(task)) {}

    bool pause_requested() const { return stop_requested(); }

    // The same job filling only `inner` of its progress span.
    GameDataTask within(ProgressSpan inner) const { return GameDataTask(Task::within(inner)); }

    void set_status(std::string text) const {
        publish([&](GameDataState& s) { s.status = std::move(text); });
    }

    void set_progress(float progress, std::string status) const {
        publish([&](GameDataState& s) {
            s.progress = progress;
            s.status = std::move(status);
        });
    }

    void fail(std::string text) const {
        publish([&](GameDataState& s) { record_failed(s, std::move(text)); });
    }
};

} // namespace launcher
