/*
 * Picks the online/offline button's tooltip, naming the current mode and the one a click switches
 * to.
 */
#include "app/main_window/side_bar_model.h"

namespace launcher {

const char* side_net_tooltip(bool offline_mode) {
    return offline_mode ? "Offline Mode (click to enable Online)" : "Online Sync Active (click for Offline)";
}

} // namespace launcher
