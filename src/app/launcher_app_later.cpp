#include "app/launcher_app.h"

namespace launcher {

// Windows and jobs of subsystems that are not built yet: the controls exist, the actions do nothing.
void LauncherApp::choose_background_video() {}

} // namespace launcher
