#include "core/startup.h"

#include "core/game_data_files.h"
#include "core/install_paths.h"
#include "platform/files.h"

#include <fmt/format.h>

#include <algorithm>

namespace launcher {

namespace fs = std::filesystem;

namespace {

// Without the marker, part files or a half-written extracted file mean an extraction was cut short
// (the marker is removed first and written last), whatever the settings file says.
bool unfinished_install_left(const fs::path& install_root) {
    std::error_code ec;
    for (std::string_view name : PART_NAMES)
        if (fs::exists(downloads_dir(install_root) / fs::path(name), ec)) return true;
    for (fs::recursive_directory_iterator
             it(contents_dir(install_root), fs::directory_options::skip_permission_denied, ec),
         end;
         !ec && it != end; it.increment(ec)) {
        if (it->path().extension() == fs::path(PARTIAL_FILE_SUFFIX)) return true;
    }
    return false;
}

} // namespace

void apply_startup_adjustments(LauncherConfig& config, const fs::path& install_root,
                               const std::string& builtin_video) {
    std::error_code ec;
    // After STATIC ART the path stays null, as older launchers expect it.
    const bool wants_default =
        !config.static_bg_art &&
        (!config.custom_bg_video || config.custom_bg_video->find("2160p") != std::string::npos);
    if (wants_default && fs::exists(platform::path_from_utf8(builtin_video), ec)) {
        config.custom_bg_video = builtin_video;
    }
    if (fs::exists(installed_marker_path(install_root), ec)) {
        config.game_data_installed = true;
    } else if (config.game_data_installed && unfinished_install_left(install_root)) {
        config.game_data_installed = false;
    }
}

std::string connecting_status(const std::string& web_domain) {
    return "Connecting to " + web_domain + "...";
}

GameDataState initial_game_data_state(const fs::path& install_root, bool game_data_installed,
                                      const std::string& web_domain) {
    GameDataState s;
    s.status = connecting_status(web_domain);
    if (game_data_installed) {
        s.phase = GameDataPhase::ready();
        s.status = "Game data ready";
        return s;
    }
    std::uint64_t sum = 0;
    for (std::string_view name : PART_NAMES) {
        sum += platform::file_size_if_exists(downloads_dir(install_root) / fs::path(name)).value_or(0);
    }
    s.done_bytes = sum;
    if (sum > 0) {
        s.phase = GameDataPhase::paused();
        s.progress = std::min(static_cast<float>(sum) / static_cast<float>(GAME_DATA_TOTAL_BYTES), 1.0f);
        s.status = fmt::format("{} / 4338 MB", sum >> 20);
    }
    return s;
}

} // namespace launcher
