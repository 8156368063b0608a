#include "app/launcher_app.h"

namespace launcher {

// The window stays open on its tab; only the settings change.
void LauncherApp::reset_settings() {
    config = reset_to_defaults(config);
    save_config();
}

} // namespace launcher
