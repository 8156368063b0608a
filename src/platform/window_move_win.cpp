#include "platform/window_move.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace launcher::platform {

bool run_system_window_move(void* native_window) {
    HWND window = static_cast<HWND>(native_window);
    if (!window) return false;
    // The move loop waits for a release: one that came already would leave the window glued to
    // the pointer until the next click.
    const int button = GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON;
    if (!(GetAsyncKeyState(button) & 0x8000)) return true;
    // The press on the strip becomes a press on the caption: the system's modal move loop runs
    // inside SendMessage and returns when the button is released.
    POINT cursor{};
    GetCursorPos(&cursor);
    ReleaseCapture();
    SendMessageW(window, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(cursor.x, cursor.y));
    // That loop took the release, so the window never saw it; hand it over so the GUI does not
    // think the button is still held.
    GetCursorPos(&cursor);
    ScreenToClient(window, &cursor);
    PostMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(cursor.x, cursor.y));
    return true;
}

} // namespace launcher::platform
