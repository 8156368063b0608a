/*
 * Runs the game launch as a background job and keeps the processes it started. The job fills the
 * slot's record, the completion callback moves the game from there into `games`, and
 * `game_running` reads that list.
 */
#include "processes/game_launch_feature.h"

#include "core/job_log.h"

#include <algorithm>
#include <utility>

namespace launcher {

void GameLaunchFeature::start(const InstallContext& install, std::function<void(std::string reason)> failed) {
    // Root, settings and options are captured as copies, so edits made in the settings window
    // during a launch do not reach it.
    slot.try_start([](GameLaunchState& s) { s = {}; },
                   [root = install.root, settings = install.config,
                    options = game_launch_options(install.endpoints), task = slot.task()] {
                       log_job_start("game start");
                       run_game_launch(root, settings, options, task);
                   },
                   [this, failed = std::move(failed)] {
                       GameLaunchState done = std::exchange(*slot.record().lock(), GameLaunchState{});
                       // Kept so the background video can hold still while the game runs; an earlier game
                       // runs on.
                       if (done.game) games.push_back(std::move(*done.game));
                       log_job_end("game start", done.failure.value_or("the game runs"),
                                   done.failure.has_value());
                       if (done.failure && failed) failed(std::move(*done.failure));
                   });
}

bool GameLaunchFeature::game_running() {
    // Ended games are dropped first, so the list need only be non-empty.
    std::erase_if(games, [](const platform::ChildProcess& g) { return !g.running(); });
    return !games.empty();
}

} // namespace launcher
