#pragma once
// The launcher's saved settings, their defaults and launcher_config.json.
#include "core/install_paths.h"
#include "platform/result.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace launcher {

// Install root when no build.py is found near the executable: the developers' own folder.
inline constexpr const char* BUILTIN_ROOT = "C:\\Users\\VESKER\\Project\\ORVEL PORT";
// Default background video: an absolute path, not relative to the install root.
inline constexpr const char* BUILTIN_BG_VIDEO = "C:\\Users\\VESKER\\Project\\ORVEL PORT\\bg.mp4";
inline constexpr const char* DEFAULT_INSTALLED_VERSION = "1.9.62";
inline constexpr const char* DEFAULT_APK_PATH = "C:\\Users\\VESKER\\Downloads\\Apps\\ORVEL-MIXAL-1.9.62.apk";

struct LauncherConfig {
    std::string installed_version = DEFAULT_INSTALLED_VERSION;
    std::string apk_path = DEFAULT_APK_PATH;
    bool offline_mode = false;
    bool game_data_installed = false;
    std::optional<std::string> custom_bg_video = std::string(BUILTIN_BG_VIDEO);
    std::uint64_t resolution_idx = 2;
    std::uint64_t display_mode = 0;
    std::uint32_t render_scale = 100;
    std::uint64_t upscaler = 1; // a file without the key reads 0 instead
    std::uint32_t fps_limit = 60;
    bool vsync = true;
    bool sharp_textures = true;
    std::uint32_t master_volume = 100;
    bool mute_on_unfocus = true;
    bool show_fps = false;
    bool skip_intro = true;
    bool pause_bg_on_play = true;
    // The game-data transfers' speed limit in MB/s, 0 for none. Launchers without it skip the key.
    std::uint32_t download_limit_mb_s = 0;
    // STATIC ART was chosen: no video plays at start, whatever video files exist. Launchers that
    // do not know the member ignore it; custom_bg_video stays null for them.
    bool static_bg_art = false;
    // Off: the part files are deleted once an install from them verified clean.
    bool keep_downloaded_parts = true;

    bool operator==(const LauncherConfig&) const = default;
};

// The folder holding build.py among the executable's folder and its three nearest ancestors.
std::filesystem::path find_install_root();
std::filesystem::path find_install_root_from(const std::optional<std::filesystem::path>& executable);

// The main card's failure text when there is no game folder at all.
inline constexpr const char* GAME_FOLDER_MISSING =
    "Game folder not found: place the launcher in a folder below build.py";
// As find_install_root, but the built-in fallback counts only when that folder exists. Nothing
// means there is no game folder: the launcher must not create one (it would download the game data
// into a folder named after a developer's path in whatever folder it was started from).
std::optional<std::filesystem::path> locate_install_root();
std::optional<std::filesystem::path>
locate_install_root_from(const std::optional<std::filesystem::path>& executable,
                         const std::filesystem::path& builtin_root);

// Reads the settings text; an error names what was wrong.
Result<LauncherConfig> parse_config(std::string_view text);
// The settings file's exact text: two-space indent, fixed key order, no final newline.
std::string config_to_text(const LauncherConfig& config);

// A settings file is a few hundred bytes; one past this bound is no settings file and is never
// read whole.
inline constexpr std::size_t MAX_CONFIG_BYTES = std::size_t{1} << 20;

struct LoadedConfig {
    LauncherConfig config;
    bool unreadable = false; // a settings file is there, but the defaults stand in for it
};

// Never fails: a missing, damaged or oversized file yields the defaults.
LoadedConfig load_config_file(const std::filesystem::path& install_root);
// Copies the settings file byte for byte (in a stream, whatever its size) to
// launcher_config.json.bad, replacing an older copy, so a file that could not be read is not lost
// to the next save.
Result<Done> keep_unreadable_config(const std::filesystem::path& install_root);
// Writes the whole file through a temporary file; the caller may ignore the outcome.
Result<Done> save_config(const std::filesystem::path& install_root, const LauncherConfig& config);

// "RESET DEFAULTS": everything back to the defaults except the four fields that describe the install.
LauncherConfig reset_to_defaults(const LauncherConfig& current);

} // namespace launcher
