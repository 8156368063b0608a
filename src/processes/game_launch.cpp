#include "processes/game_launch.h"

#include "core/install_paths.h"
#include "platform/files.h"
#include "processes/display_tables.h"

namespace launcher {

namespace {

std::string flag(bool on) {
    return on ? "1" : "0";
}

} // namespace

GameLaunchOptions game_launch_options(const Endpoints& endpoints) {
    GameLaunchOptions o;
    o.bridge.host = endpoints.bridge_host;
    o.bridge.port = endpoints.bridge_port;
    return o;
}

std::vector<platform::EnvVar> game_environment(const std::filesystem::path& install_root,
                                               const LauncherConfig& config,
                                               const std::optional<std::string>& launcher_path) {
    using platform::path_to_utf8;
    const char sep = platform::path_list_separator();
    const Resolution& resolution = resolution_for(config.resolution_idx);

    std::vector<platform::EnvVar> env = {
        {"PATH", path_to_utf8(toolchain_bin_dir(install_root)) + sep +
                     path_to_utf8(game_build_dir(install_root)) + sep + launcher_path.value_or("")},
        {"KTR_ROOT", path_to_utf8(game_fs_root(install_root))},
        {"KTR_JNI_QUIET", "1"},
        {"ORVEL_LOG_FILE", path_to_utf8(game_log_path(install_root))},
        {"ORVEL_WIDTH", std::to_string(resolution.width)},
        {"ORVEL_HEIGHT", std::to_string(resolution.height)},
        {"ORVEL_DISPLAY_MODE", std::to_string(config.display_mode)},
        {"ORVEL_RENDER_SCALE", std::to_string(config.render_scale)},
        {"ORVEL_UPSCALER", std::string(upscaler_for(config.upscaler).id)},
        {"ORVEL_FPS_LIMIT", std::to_string(config.fps_limit)},
        {"ORVEL_VSYNC", flag(config.vsync)},
        {"ORVEL_SHARP_TEX", flag(config.sharp_textures)},
        {"ORVEL_VOLUME", std::to_string(config.master_volume)},
        {"ORVEL_MUTE_UNFOCUS", flag(config.mute_on_unfocus)},
        {"ORVEL_SHOW_FPS", flag(config.show_fps)},
        {"ORVEL_SKIP_INTRO", flag(config.skip_intro)},
    };
    // Off means absent, not "0": the game only checks whether the variable exists.
    if (config.offline_mode) env.push_back({"ORVEL_OFFLINE", "1"});
    return env;
}

platform::ProcessSpec game_process(const std::filesystem::path& install_root, const LauncherConfig& config,
                                   const std::optional<std::string>& launcher_path) {
    platform::ProcessSpec command;
    command.program = game_executable_path(install_root);
    command.args = {platform::path_to_utf8(apk_native_library_path(install_root)), config.apk_path};
    command.working_dir = install_root;
    command.added_env = game_environment(install_root, config, launcher_path);
    // A copy inherited from the launcher's own environment would switch the game offline anyway.
    if (!config.offline_mode) command.removed_env = {"ORVEL_OFFLINE"};
    command.no_window = true;
    return command;
}

Result<platform::ChildProcess> launch_game(const std::filesystem::path& install_root,
                                           const LauncherConfig& config, const GameLaunchOptions& options) {
    // The game starts whether or not the bridge answered; it reports its own trouble.
    (void)ensure_bridge_server(install_root, config.apk_path, options.bridge);
    auto game =
        platform::start_process(game_process(install_root, config, platform::environment_variable("PATH")));
    if (!game) return fail<platform::ChildProcess>("Could not start the game: " + game.error());
    return *game;
}

void run_game_launch(const std::filesystem::path& install_root, const LauncherConfig& config,
                     const GameLaunchOptions& options, const Task<GameLaunchState>& task) {
    auto game = launch_game(install_root, config, options);
    task.publish([&](GameLaunchState& s) {
        if (game) {
            s.game = *game;
        } else {
            s.failure = game.error();
        }
    });
}

} // namespace launcher
