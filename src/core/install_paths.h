#pragma once
// Every path under the install root: settings, game data, caches, the game and its runtimes.
#include <filesystem>
#include <vector>

namespace launcher {

inline constexpr const char* CONFIG_FILE_NAME = "launcher_config.json";

std::filesystem::path config_path(const std::filesystem::path& install_root);
// Held locked by the running launcher, so one launcher runs per install root.
std::filesystem::path instance_lock_path(const std::filesystem::path& install_root);
// launcher_config.json.bad: the last settings file that could not be read, kept before a save.
std::filesystem::path unreadable_config_path(const std::filesystem::path& install_root);
// The file whose presence says the game data is installed; extracted last.
std::filesystem::path installed_marker_path(const std::filesystem::path& install_root);
std::filesystem::path downloads_dir(const std::filesystem::path& install_root);
std::filesystem::path contents_dir(const std::filesystem::path& install_root);
std::filesystem::path calendar_cache_path(const std::filesystem::path& install_root);
std::filesystem::path banner_cache_dir(const std::filesystem::path& install_root);
// The window's baked fonts, kept between starts.
std::filesystem::path font_atlas_cache_path(const std::filesystem::path& install_root);
// The launcher's log (launcher.log and its older files), the minidumps of Windows crashes, and the
// marker a crash leaves for the next start.
std::filesystem::path log_dir(const std::filesystem::path& install_root);
std::filesystem::path crash_dir(const std::filesystem::path& install_root);
std::filesystem::path crash_marker_path(const std::filesystem::path& install_root);

// The Java runtime that runs the bridge server (javaw.exe on Windows, bin/java elsewhere).
std::filesystem::path java_runtime_path(const std::filesystem::path& install_root);
// Class-path entries of the bridge server, in order: its class folder, then the four jars.
std::vector<std::filesystem::path> bridge_class_path(const std::filesystem::path& install_root);
// The game's file-system root (KTR_ROOT; what "Open Save Folder" opens).
std::filesystem::path game_fs_root(const std::filesystem::path& install_root);
// The save's data folder handed to the bridge server.
std::filesystem::path save_data_dir(const std::filesystem::path& install_root);
std::filesystem::path game_build_dir(const std::filesystem::path& install_root);
std::filesystem::path game_executable_path(const std::filesystem::path& install_root);
std::filesystem::path apk_native_library_path(const std::filesystem::path& install_root);
std::filesystem::path toolchain_bin_dir(const std::filesystem::path& install_root);
std::filesystem::path game_log_path(const std::filesystem::path& install_root);
// The APK's native libraries the build script recompiles the game from, and the script itself.
std::filesystem::path apk_lib_dir(const std::filesystem::path& install_root);
std::filesystem::path build_script_path(const std::filesystem::path& install_root);
// Where the libraries of a rebuild are written before they replace apk_lib as a whole, and where
// the replaced folder waits until the new one is in place.
std::filesystem::path apk_lib_staging_dir(const std::filesystem::path& install_root);
std::filesystem::path apk_lib_previous_dir(const std::filesystem::path& install_root);

} // namespace launcher
