/*
 * Turns the install folder and the player's settings into a running game. The job body hands its
 * work to launch_game, which first checks that both argument paths can be passed, then gives the
 * bridge its chance, then starts the command that game_process describes. The check and the
 * command take their paths from the same game_args, so they cannot disagree about what is
 * passable. No state is kept here between calls; the outcome lives in the task's record.
 */
#include "processes/game_launch.h"

#include "core/display_tables.h"
#include "core/install_paths.h"
#include "platform/files.h"

namespace launcher {

namespace {

// Off is spelled out as "0", which suits a variable read by value. One that is tested for
// existence alone must be left out instead, as ORVEL_OFFLINE is.
std::string flag(bool on) {
    return on ? "1" : "0";
}

// A path for the game's environment: in the form a narrow-`main` game reads back intact where there
// is one, else as it is (the game's wide view of it is right either way).
std::string env_path(const std::filesystem::path& path) {
    return platform::narrow_safe_path(path).value_or(platform::path_to_utf8(path));
}

// Nothing in a field means the path has no form the game would read back intact. That differs from
// an empty string, which counts as a usable value.
struct GameArgs {
    std::optional<std::string> library, apk;
};

GameArgs game_args(const std::filesystem::path& install_root, const LauncherConfig& config) {
    GameArgs args;
    args.library = platform::narrow_safe_path(apk_native_library_path(install_root));
    // An unset APK path skips the conversion and stays a present, empty string: game_start_problem
    // does not object to it, and the game receives "" as its second argument.
    args.apk = config.apk_path.empty()
                   ? config.apk_path
                   : platform::narrow_safe_path(platform::path_from_utf8(config.apk_path));
    return args;
}

} // namespace

// Only the address is copied, which keeps the shorter probe count of GameLaunchOptions. Assigning
// the whole result of bridge_start_options would bring back its 30 probes in place of 20.
GameLaunchOptions game_launch_options(const Endpoints& endpoints) {
    GameLaunchOptions o;
    o.bridge.host = endpoints.bridge_host;
    o.bridge.port = endpoints.bridge_port;
    return o;
}

std::vector<platform::EnvVar> game_environment(const std::filesystem::path& install_root,
                                               const LauncherConfig& config,
                                               const std::optional<std::string>& launcher_path) {
    const char sep = platform::path_list_separator();
    const Resolution& resolution = resolution_for(config.resolution_idx);

    // The two install folders stand ahead of the launcher's own PATH, so a search along it meets
    // their files first. The display mode goes out as its table index (FULLSCREEN is "2"), the
    // upscaler as its id and the resolution as two sizes, so reordering DISPLAY_MODES would change
    // what the game is told.
    std::vector<platform::EnvVar> env = {
        {"PATH", env_path(toolchain_bin_dir(install_root)) + sep + env_path(game_build_dir(install_root)) +
                     sep + launcher_path.value_or("")},
        {"KTR_ROOT", env_path(game_fs_root(install_root))},
        {"KTR_JNI_QUIET", "1"},
        {"ORVEL_LOG_FILE", env_path(game_log_path(install_root))},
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
    const GameArgs args = game_args(install_root, config);
    platform::ProcessSpec command;
    command.program = game_executable_path(install_root);
    // The order is fixed: library, then APK. launch_game has already refused paths without a
    // narrow form, so the long forms serve a caller that builds the command without asking
    // game_start_problem first.
    command.args = {args.library.value_or(platform::path_to_utf8(apk_native_library_path(install_root))),
                    args.apk.value_or(config.apk_path)};
    command.working_dir = install_root;
    command.added_env = game_environment(install_root, config, launcher_path);
    // A copy inherited from the launcher's own environment would switch the game offline anyway.
    if (!config.offline_mode) command.removed_env = {"ORVEL_OFFLINE"};
    command.no_window = true;
    return command;
}

std::optional<std::string> game_start_problem(const std::filesystem::path& install_root,
                                              const LauncherConfig& config) {
    const GameArgs args = game_args(install_root, config);
    // The library's path is derived from the install root, so the message names that folder. When
    // both paths are unusable, this one is reported and the APK's only after the move.
    if (!args.library) {
        return "The game cannot be started from this folder (" + platform::path_to_utf8(install_root) +
               "): Windows has no short name for it. Move the game to a folder with a plain (ASCII) name.";
    }
    if (!args.apk) {
        return "The game cannot be given the APK's path (" + config.apk_path +
               "): Windows has no short name for it. Move the APK to a folder with a plain (ASCII) name.";
    }
    return std::nullopt;
}

// Blocks while the bridge is probed: with the default options for about 120 + 20 × (100 + 100) =
// 4120 ms, so a thread that draws should not call it directly.
Result<platform::ChildProcess> launch_game(const std::filesystem::path& install_root,
                                           const LauncherConfig& config, const GameLaunchOptions& options) {
    // A game handed mangled paths would start only to fail; better to say why here.
    if (auto why = game_start_problem(install_root, config)) return fail<platform::ChildProcess>(*why);
    // The game starts whether or not the bridge answered; it reports its own trouble.
    (void)ensure_bridge_server(install_root, config.apk_path, options.bridge);
    // PATH is read here, at the moment of launch, and passed down, so that game_process and
    // game_environment depend on nothing but their arguments.
    auto game =
        platform::start_process(game_process(install_root, config, platform::environment_variable("PATH")));
    if (!game) return fail<platform::ChildProcess>("Could not start the game: " + game.error());
    return *game;
}

void run_game_launch(const std::filesystem::path& install_root, const LauncherConfig& config,
                     const GameLaunchOptions& options, const Task<GameLaunchState>& task) {
    // The slow part finishes before publish is called; the callback only stores the outcome.
    auto game = launch_game(install_root, config, options);
    task.publish([&](GameLaunchState& s) {
        // One of the two fields is set and the other left alone. GameLaunchFeature::start empties
        // the record before the job, so no earlier outcome shows through.
        if (game) {
            s.game = *game;
        } else {
            s.failure = game.error();
        }
    });
}

} // namespace launcher
