#pragma once
// When the window cannot open: the reason, what to do about it, in a message box and in a log file
// beside the settings file (a program without a console has no standard error the player sees).
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace launcher {

enum class StartFailure {
    WindowSystem, // the window layer would not start
    NoOpenGl3,    // no window with an OpenGL 3.0 context: no real graphics driver
};

inline constexpr const char* START_FAILURE_TITLE = "ORVEL:MIXAL launcher cannot start";

// The message: what happened, what to do, and the window layer's own words.
std::string start_failure_text(StartFailure failure, const std::string& detail);

// install root / "launcher_error.log".
std::filesystem::path start_failure_log_path(const std::filesystem::path& install_root);

// Writes the log (when there is an install root) and shows the message through `show` (the
// system's message box in the program).
void report_start_failure(const std::optional<std::filesystem::path>& install_root, StartFailure failure,
                          const std::string& detail,
                          const std::function<void(const std::string& title, const std::string& text)>& show);

} // namespace launcher
