#pragma once
// START GAME as a feature: the job that starts the bridge and the game, and the games this launcher
// started until they end.
#include "core/feature_context.h"
#include "core/feature_parts.h"
#include "core/install_context.h"
#include "core/main_thread_queue.h"
#include "core/task.h"
#include "platform/process.h"
#include "processes/game_launch.h"
#include "processes/game_launch_click.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace launcher {

struct GameLaunchFeature {
    using Click = LaunchClick;

    TaskSlot<GameLaunchState> slot;            // START GAME while it waits for the bridge
    std::vector<platform::ChildProcess> games; // games started by this launcher, until they end

    // How a game that could not start is said (the app's notice); set once by the app.
    std::function<void(std::string reason)> report_failure;

    void set_up(FeatureContext& ctx) {
        slot = TaskSlot<GameLaunchState>({}, ctx.repaint, false, ctx.main_thread);
    }
    void perform(LaunchClick, FeatureContext& ctx) { start(ctx.install, report_failure); }
    std::vector<MenuEntry<LaunchClick>> menu_entries() const {
        return {{"Launch Game Now", LaunchClick::StartGame}};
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
