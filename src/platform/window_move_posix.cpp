#include "platform/window_move.h"

namespace launcher::platform {

// X11 and Wayland window managers each want their own request; the launcher moves the window.
bool run_system_window_move(void*) {
    return false;
}

} // namespace launcher::platform
