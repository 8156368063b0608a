#include "main/launcher_app.h"

namespace launcher {

// The game-data jobs are wired here once they exist.
void LauncherApp::start_download() {}
void LauncherApp::start_repair() {}
void LauncherApp::import_game_data_dialog() {}

} // namespace launcher
