#pragma once
// Starting the game: the bridge server first (its outcome does not matter), then the game with the
// settings as environment variables.
#include "core/config.h"
#include "core/endpoints.h"
#include "core/task.h"
#include "platform/process.h"
#include "processes/bridge_start.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace launcher {

struct GameLaunchOptions {
    BridgeStartOptions bridge = [] {
        BridgeStartOptions o;
        o.max_probes = 20; // the player is waiting for the game
        return o;
    }();
};

GameLaunchOptions game_launch_options(const Endpoints& endpoints);

// The variables added to the launcher's environment for the game. `launcher_path` is the
// launcher's own PATH (empty when it has none or it is not valid text).
std::vector<platform::EnvVar> game_environment(const std::filesystem::path& install_root,
                                               const LauncherConfig& config,
                                               const std::optional<std::string>& launcher_path);

// The game's command: the APK's native library and the APK path as arguments, the install root as
// working folder.
platform::ProcessSpec game_process(const std::filesystem::path& install_root, const LauncherConfig& config,
                                   const std::optional<std::string>& launcher_path);

// Why the game cannot be given its two arguments (paths it would read back mangled through the
// ANSI code page, with no short form to pass instead), for the status line; nothing when it can.
// Paths in its environment fall back to their long form instead.
std::optional<std::string> game_start_problem(const std::filesystem::path& install_root,
                                              const LauncherConfig& config);

// Returns once the game has been started, with its process; a failure (game_start_problem) starts
// neither the bridge nor the game, and a game that cannot be started gives "Could not start the
// game: " and the system's reason.
Result<platform::ChildProcess> launch_game(const std::filesystem::path& install_root,
                                           const LauncherConfig& config,
                                           const GameLaunchOptions& options = {});

// The record of START GAME's job: the started game, which the window takes over, or why not.
struct GameLaunchState {
    std::optional<platform::ChildProcess> game;
    std::optional<std::string> failure;
};

inline void record_failed(GameLaunchState& state, std::string text) {
    state.failure = std::move(text);
}

// Body of START GAME's job: the bridge server (within its bound), then the game; the outcome goes
// into the record. The window keeps drawing meanwhile.
void run_game_launch(const std::filesystem::path& install_root, const LauncherConfig& config,
                     const GameLaunchOptions& options, const Task<GameLaunchState>& task);

} // namespace launcher
