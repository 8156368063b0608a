/*
 * Builds the message for a window that cannot open and reports it in up to three places.
 * report_start_failure() composes the text once, sends the raw detail to the program's log, writes
 * the title and text to a file when there is an install root, and then hands the same title and
 * text to `show`.
 */
#include "app/start_failure.h"

#include "platform/files.h"
#include "platform/log.h"

namespace launcher {

std::string start_failure_text(StartFailure failure, const std::string& detail) {
    std::string text;
    // There is no default text, so a new StartFailure value needs its own case here, or the
    // message holds at most the details.
    switch (failure) {
    case StartFailure::WindowSystem:
        text = "The launcher could not open its window: the system's window layer did not start.\n\n"
               "Restart the computer and try again.";
        break;
    case StartFailure::NoOpenGl3:
        text = "The launcher needs OpenGL 3.0, and this computer's graphics driver does not offer it. This "
               "happens with Windows' \"Microsoft Basic Display Adapter\" (no driver installed for the "
               "graphics card) and in virtual machines without 3D acceleration.\n\n"
               "Install the driver for your graphics card from its maker (AMD, Intel or NVIDIA), or turn "
               "on 3D acceleration for the virtual machine, then start the launcher again.";
        break;
    }
    // An empty detail adds no "Details:" heading.
    if (!detail.empty()) text += "\n\nDetails: " + detail;
    return text;
}

std::filesystem::path start_failure_log_path(const std::filesystem::path& install_root) {
    return install_root / "launcher_error.log";
}

void report_start_failure(
    const std::optional<std::filesystem::path>& install_root, StartFailure failure, const std::string& detail,
    const std::function<void(const std::string& title, const std::string& text)>& show) {
    const std::string text = start_failure_text(failure, detail);
    platform::log_error("the window cannot open: {}", detail);
    // The log is the copy that stays; a failure to write it must not hide the message.
    if (install_root) {
        (void)platform::write_file_atomically(start_failure_log_path(*install_root),
                                              std::string(START_FAILURE_TITLE) + "\n\n" + text + "\n");
    }
    // Comes last, so the file has been attempted even if the callback blocks until the player
    // answers.
    if (show) show(START_FAILURE_TITLE, text);
}

} // namespace launcher
