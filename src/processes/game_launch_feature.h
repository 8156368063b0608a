#pragma once
// START GAME as a feature: the job that starts the bridge and the game, and the games this launcher
// started until they end.
#include "core/feature_context.h"
#include "core/feature_parts.h"
#include "core/install_context.h"
#include "core/task.h"
#include "platform/process.h"
#include "processes/game_launch.h"
#include "processes/game_launch_click.h"

#include <optional>
#include <string>
#include <vector>

namespace launcher {

struct GameLaunchFeature {
    using Click = LaunchClick;

    TaskSlot<GameLaunchState> slot;            // START GAME while it waits for the bridge
    std::vector<platform::ChildProcess> games; // games started by this launcher, until they end

    void set_up(FeatureContext& ctx) { slot = TaskSlot<GameLaunchState>({}, ctx.repaint); }
    void perform(LaunchClick, FeatureContext& ctx) { start(ctx.install); }
    std::vector<MenuEntry<LaunchClick>> menu_entries() const {
        return {{"Launch Game Now", LaunchClick::StartGame}};
    }
    bool running() const { return slot.running(); }
    // The bridge start may take seconds, so it runs as a job; a second start while it runs does
    // nothing.
    void start(const InstallContext& install);
    // After the job: its game joins `games`; a game that could not start gives its reason.
    std::optional<std::string> take_finished();
    // A game this launcher started has not ended yet.
    bool game_running();
};

} // namespace launcher
