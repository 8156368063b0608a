#pragma once
// The native window and its event loop (GLFW + OpenGL 3).
#include <functional>

namespace launcher {

inline constexpr const char* WINDOW_TITLE = "ORVEL:MIXAL \xE2\x80\x94 Native PC Launcher";
inline constexpr int WINDOW_WIDTH = 1152;
inline constexpr int WINDOW_HEIGHT = 648;

// Opens the window, runs the launcher until the window closes and returns the exit status:
// 0 after a normal close, 1 when no window or GL context (the reason said in a message box and
// in a log file beside the settings file; standard error elsewhere than Windows).
struct DesktopWindowOptions {
    // Runs once, when the first frame is on the screen (presented and finished); true closes the
    // window. Only the start-up bench's build of the launcher sets it.
    std::function<bool()> after_first_present;
};
int run_desktop_window(const DesktopWindowOptions& options = {});

} // namespace launcher
