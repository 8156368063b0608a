#include "app/launcher_app.h"

namespace launcher {

// The window stays open on its tab; only the settings change.
void LauncherApp::reset_settings() {
    install.config = reset_to_defaults(install.config);
    install.save_config();
}

} // namespace launcher
