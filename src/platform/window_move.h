#pragma once
// Moving a borderless window by its own title strip.

namespace launcher::platform {

// Hands the press on the title strip to the system, which moves the window until the button is
// released (Windows: the caption's move, with Aero Snap and moves across monitors). Returns once
// the move has ended; false where the system has no such move and the caller moves the window.
// `native_window` is the system's window handle (HWND).
bool run_system_window_move(void* native_window);

} // namespace launcher::platform
