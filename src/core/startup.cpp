#include "core/startup.h"

#include "core/game_data_files.h"
#include "core/install_paths.h"
#include "core/part_ranges.h"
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
    // A missing contents folder sets ec, which ends the loop at once and counts as no leftovers.
    for (fs::recursive_directory_iterator
             it(contents_dir(install_root), fs::directory_options::skip_permission_denied, ec),
         end;
         !ec && it != end; it.increment(ec)) {
        // extension() returns only the text from the last dot, so "a.bin.partial" matches.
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
    // With neither marker nor leftovers, the remembered flag stays as it was.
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
    // The range maps beside the parts say what is on disk and the sizes the host gave; parts of a
    // launcher that kept no sizes leave the total unknown, and the card then shows no percent.
    std::uint64_t sum = 0;
    std::uint64_t total = 0;
    bool sizes_kept = true;
    for (std::string_view name : PART_NAMES) {
        const PartRanges ranges = part_on_disk(downloads_dir(install_root) / fs::path(name));
        sum += written_bytes(ranges);
        total += ranges.size;
        sizes_kept = sizes_kept && ranges.size > 0;
    }
    s.done_bytes = sum;
    if (sum > 0) {
        s.phase = GameDataPhase::paused();
        if (sizes_kept) {
            s.total_bytes = total;
            s.progress = std::min(static_cast<float>(sum) / static_cast<float>(total), 1.0f);
            s.status = fmt::format("{} / {} MB", sum >> 20, total >> 20);
        } else {
            s.total_known = false;
            s.status = fmt::format("{} MB downloaded", sum >> 20);
        }
    }
    return s;
}

} // namespace launcher
