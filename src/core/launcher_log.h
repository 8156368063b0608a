#pragma once
// The launcher's own log and crash reports under the install root (build/logs, build/crashes): set
// up once at start, before the window, and told what the window runs on once it is there.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace launcher {

// Opens the log, notes the start (version, system, install root) and the last run's crash if it
// left one, and installs the crash reporter. The launcher runs on whether or not the log opens.
void start_launcher_log(const std::filesystem::path& install_root);
// The graphics the window got and the scale it draws at.
void log_window_start(std::string_view gl_renderer, std::string_view gl_version, float display_scale);
// The launcher is closing: the last lines reach the file.
void end_launcher_log();

// The card's words for the last run's crash, naming where its report is.
std::string crash_notice_text();
// The card's notice about the last run's crash, once: nothing when it ended normally.
std::optional<std::string> take_crash_notice(const std::filesystem::path& install_root);

} // namespace launcher
