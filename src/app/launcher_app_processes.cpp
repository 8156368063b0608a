#include "app/launcher_app.h"
#include "processes/game_launch.h"

namespace launcher {

// Runs on the main thread inside the click's frame: the window waits while the bridge starts.
void LauncherApp::launch_game() {
    if (!game_folder_ready()) return;
    // Kept so the background video can hold still while the game runs; an earlier game runs on.
    games.push_back(
        ::launcher::launch_game(install.root, install.config, game_launch_options(install.endpoints)));
}

void LauncherApp::open_url(const std::string& url) {
    if (context.open_url) context.open_url(url);
}

void LauncherApp::open_save_folder() {
    if (!game_folder_ready()) return;
    if (context.open_save_folder) context.open_save_folder(install.root);
}

} // namespace launcher
