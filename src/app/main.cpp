/*
 * Process entry for Windows and for other systems. The command line is answered first: a status
 * from it becomes the exit code and no window opens, otherwise the window's result does.
 */
#include "app/desktop_window_gui.h"
#include "core/launcher_version.h"
#include "platform/console.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// A windowed program without a console.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    if (auto status = launcher::answer_command_line(launcher::platform::program_arguments(0, nullptr)))
        return *status;
    return launcher::run_desktop_window();
}
#else
int main(int argc, char** argv) {
    if (auto status = launcher::answer_command_line(launcher::platform::program_arguments(argc, argv)))
        return *status;
    return launcher::run_desktop_window();
}
#endif
