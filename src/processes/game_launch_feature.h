#pragma once
// START GAME as a feature: the job that starts the bridge and the game, and the games this launcher
// started until they end.
#include "core/install_context.h"
#include "core/main_thread_queue.h"
#include "core/task.h"
#include "platform/process.h"
#include "processes/game_launch.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace launcher {

struct GameLaunchFeature {
    TaskSlot<GameLaunchState> slot;            // START GAME while it waits for the bridge
    std::vector<platform::ChildProcess> games; // games started by this launcher, until they end

    void set_up(const Repaint& repaint, SharedMainThreadQueue main_thread) {
        slot = TaskSlot<GameLaunchState>({}, repaint, false, std::move(main_thread));
    }
    bool running() const { return slot.running(); }
    // The bridge start may take seconds, so it runs as a job; a second start while it runs does
    // nothing. When the job has ended (on the main thread) its game joins `games`, and a game that
    // could not start gives its reason to `failed`.
    void start(const InstallContext& install, std::function<void(std::string reason)> failed);
    // A game this launcher started has not ended yet.
    bool game_running();
};

} // namespace launcher
