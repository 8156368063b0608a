#include "main/launcher_app.h"

namespace launcher {

// The release feed and the APK rebuild are wired here once they exist.
void LauncherApp::start_release_feed() {}
void LauncherApp::select_apk_and_rebuild() {}

} // namespace launcher
