#pragma once
// The launcher's log: one line per event (time, level, thread, text) in a rotating file, written by
// a background thread so that no caller waits for the disk. Lines logged while no log is open (before
// set-up, or after the folder could not be written) are dropped: a log never stops the launcher.
// Nothing secret goes in: no tokens, no whole gift codes.
#include <fmt/format.h>

#include <cstddef>
#include <filesystem>
#include <string_view>
#include <utility>

namespace launcher::platform {

inline constexpr const char* LOG_FILE_NAME = "launcher.log";

enum class LogLevel { Info, Warn, Error };

struct LogLimits {
    std::size_t file_bytes = 2u << 20; // a file past this starts the next one
    std::size_t kept_files = 3;        // older files kept beside the current one (launcher.N.log)
    // Lines waiting for the disk; past it the oldest are dropped. Each slot is allocated up front
    // (about 400 bytes), so the queue stays small: bursts here are tens of lines.
    std::size_t queued_lines = 1024;
};

// Opens (appending to) folder/launcher.log, creating the folder. False when it cannot: the log then
// stays closed and every line is dropped. Opening again closes the previous log first.
bool open_log(const std::filesystem::path& folder, const LogLimits& limits = {});
// Writes out every queued line and closes the file; later lines are dropped until the next open.
void close_log();
bool log_is_open();
// The open log's file, or an empty path.
std::filesystem::path log_file_path();

void write_log_line(LogLevel level, std::string_view text) noexcept;

template <typename... Args>
void log_at(LogLevel level, fmt::format_string<Args...> format, Args&&... args) noexcept {
    if (!log_is_open()) {
        return;
    }
    try {
        write_log_line(level, fmt::vformat(format, fmt::make_format_args(args...)));
    } catch (...) {
        // A line that cannot be formatted (out of memory) is not worth a failure.
    }
}
template <typename... Args> void log_info(fmt::format_string<Args...> format, Args&&... args) noexcept {
    log_at(LogLevel::Info, format, std::forward<Args>(args)...);
}
template <typename... Args> void log_warn(fmt::format_string<Args...> format, Args&&... args) noexcept {
    log_at(LogLevel::Warn, format, std::forward<Args>(args)...);
}
template <typename... Args> void log_error(fmt::format_string<Args...> format, Args&&... args) noexcept {
    log_at(LogLevel::Error, format, std::forward<Args>(args)...);
}

// The first characters of a secret-ish value (a gift code) followed by "…", for a line that must
// say which one without giving it away.
std::string log_prefix_of(std::string_view text, std::size_t shown = 4);

} // namespace launcher::platform
