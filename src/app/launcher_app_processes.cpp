#include "app/launcher_app.h"
#include "processes/game_launch.h"

namespace launcher {

// Runs on the main thread inside the click's frame: the window waits while the bridge starts.
void LauncherApp::launch_game() {
    if (!game_folder_ready()) return;
    // Kept so the background video can hold still while the game runs; an earlier game runs on.
    auto game = ::launcher::launch_game(install.root, install.config, game_launch_options(install.endpoints));
    if (!game) {
        game_data.jobs.publish([&](JobState& s) { s.phase = JobPhase::failed(game.error()); });
        return;
    }
    games.push_back(*game);
}

void LauncherApp::open_url(const std::string& url) {
    if (context.open_url) context.open_url(url);
}

void LauncherApp::open_save_folder() {
    if (!game_folder_ready()) return;
    if (context.open_save_folder) context.open_save_folder(install.root);
}

} // namespace launcher
