#include "main/launcher_app.h"

namespace launcher {

// Child processes (game, browser, explorer) are wired here once they exist.
void LauncherApp::launch_game() {}
void LauncherApp::open_url(const std::string&) {}
void LauncherApp::open_save_folder() {}

} // namespace launcher
