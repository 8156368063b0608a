/*
 * Frames one run of the launcher in the log and reports a crash of the run before. The start opens
 * the log and then installs the crash reporter, and the end closes the log. The crash notice is
 * taken between the two, since it also writes a log line.
 */
#include "core/launcher_log.h"

#include "core/install_paths.h"
#include "core/launcher_version.h"
#include "platform/crash_report.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/system_info.h"

namespace launcher {

namespace {

platform::CrashReportPlaces crash_places(const std::filesystem::path& install_root) {
    return {log_dir(install_root) / platform::LOG_FILE_NAME, crash_dir(install_root),
            crash_marker_path(install_root)};
}

} // namespace

void start_launcher_log(const std::filesystem::path& install_root) {
    platform::open_log(log_dir(install_root));
    platform::log_info("---- {} starting on {}", launcher_version_text(), platform::system_description());
    platform::log_info("install root {}", platform::path_to_utf8(install_root));
    // Comes after the log is opened, because the reporter is given the path of that same log file.
    platform::install_crash_reporter(crash_places(install_root));
}

void log_window_start(std::string_view gl_renderer, std::string_view gl_version, float display_scale) {
    platform::log_info("window open: OpenGL {} on {}, display scale {:.2f}", gl_version, gl_renderer,
                       display_scale);
}

void end_launcher_log() {
    platform::log_info("launcher closing");
    platform::close_log();
}

std::string crash_notice_text() {
    // These places are fixed text for the card, not derived from crash_places, so a change to the
    // folders has to be made here too.
    const char* place = platform::crash_report_kind() == platform::CrashReportKind::Minidump
                            ? "build/crashes"
                            : "build/logs/launcher.log";
    return std::string("The launcher closed unexpectedly last time — a report is in ") + place;
}

std::optional<std::string> take_crash_notice(const std::filesystem::path& install_root) {
    // The marker's own text goes only to the log; the card gets the general wording.
    const auto marker = platform::take_crash_marker(crash_marker_path(install_root));
    if (!marker) return std::nullopt;
    platform::log_warn("the last run ended in a crash ({}); told on the card: {}", *marker,
                       crash_notice_text());
    return crash_notice_text();
}

} // namespace launcher
