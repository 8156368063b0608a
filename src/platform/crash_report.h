#pragma once
// What a fatal fault leaves behind. On Linux a fatal signal appends the signal and a symbolised
// backtrace to the log file; on Windows an unhandled exception (or an abort) writes a minidump into
// the dump folder and a line into the log. Either way a marker file names the report, so the next
// start can say so. Everything the handler needs is prepared here, as a crashing process must not
// allocate or load anything it can avoid.
#include <filesystem>
#include <optional>
#include <string>

namespace launcher::platform {

struct CrashReportPlaces {
    std::filesystem::path log_file;    // the report's lines are appended here
    std::filesystem::path dump_folder; // Windows: the minidumps
    std::filesystem::path marker;      // written last: what happened and where the report is
};

enum class CrashReportKind { LogBacktrace, Minidump };
// What this system's reports are: a backtrace in the log (Linux) or a minidump (Windows).
CrashReportKind crash_report_kind();

// Installs the handlers; a later call replaces the places.
void install_crash_reporter(const CrashReportPlaces& places);

// The marker a crashed run left (its text), removed so that it is told once; nothing when the last
// run ended normally.
std::optional<std::string> take_crash_marker(const std::filesystem::path& marker);

} // namespace launcher::platform
