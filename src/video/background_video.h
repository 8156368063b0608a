#pragma once
// Which video plays behind the main window, and the dialog that picks another one.
#include "core/config.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace launcher {

inline constexpr const char* VIDEO_DIALOG_TITLE = "Select Background Video (.mp4)";
inline constexpr const char* VIDEO_FILTER_NAME = "MP4 Video";
inline const std::vector<std::string> VIDEO_EXTENSIONS = {"mp4", "mkv", "mov"};

// The video to play at start: the first that exists of the chosen video, the built-in one and
// bg.mp4 in the install root; nothing means the static art, which is also what STATIC ART chose.
std::optional<std::string> startup_video_path(const LauncherConfig& config,
                                              const std::filesystem::path& install_root,
                                              const std::string& builtin_video = BUILTIN_BG_VIDEO);

} // namespace launcher
