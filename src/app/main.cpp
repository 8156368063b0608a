#include "app/desktop_window_gui.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// A windowed program without a console.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    return launcher::run_desktop_window();
}
#else
int main() {
    return launcher::run_desktop_window();
}
#endif
