/*
 * Lists the candidate videos in order of preference and returns the first one found on disk, as
 * UTF-8 text.
 */
#include "video/background_video.h"

#include "platform/files.h"

namespace launcher {

std::optional<std::string> startup_video_path(const LauncherConfig& config,
                                              const std::filesystem::path& install_root,
                                              const std::string& builtin_video) {
    // Static art wins before any path is looked at.
    if (config.static_bg_art) return std::nullopt;
    std::vector<std::string> candidates;
    if (config.custom_bg_video) candidates.push_back(*config.custom_bg_video);
    candidates.push_back(builtin_video);
    candidates.push_back(platform::path_to_utf8(install_root / "bg.mp4"));
    for (const std::string& candidate : candidates) {
        std::error_code ec;
        // With the error code, a path that cannot be examined counts as absent instead of
        // throwing.
        if (std::filesystem::exists(platform::path_from_utf8(candidate), ec)) return candidate;
    }
    return std::nullopt;
}

} // namespace launcher
