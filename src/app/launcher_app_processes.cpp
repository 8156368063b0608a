#include "app/launcher_app.h"
#include "processes/game_launch.h"

#include <utility>

namespace launcher {

// The bridge start may take seconds: START GAME runs as a job and the window keeps drawing. A
// second click while it runs does nothing.
void LauncherApp::launch_game() {
    if (!game_folder_ready()) return;
    game_launch.try_start([](GameLaunchState& s) { s = {}; },
                          [root = install_root, settings = config,
                           options = game_launch_options(context.endpoints),
                           task = game_launch.task()] { run_game_launch(root, settings, options, task); });
}

void LauncherApp::take_launched_game() {
    if (game_launch.running()) return;
    GameLaunchState done = std::exchange(*game_launch.record().lock(), GameLaunchState{});
    // Kept so the background video can hold still while the game runs; an earlier game runs on.
    if (done.game) games.push_back(std::move(*done.game));
    if (done.failure) show_notice(*done.failure);
}

void LauncherApp::open_url(const std::string& url) {
    if (!context.open_url) return;
    watch_opener(context.open_url(url), "Could not open the web page");
}

void LauncherApp::open_save_folder() {
    if (!game_folder_ready()) return;
    if (!context.open_save_folder) return;
    watch_opener(context.open_save_folder(install_root), "Could not open the save folder");
}

void LauncherApp::watch_opener(const Result<platform::ChildProcess>& opener, const std::string& what) {
    if (!opener) {
        show_notice(what + ": " + opener.error());
        return;
    }
    openers.push_back({*opener, what});
}

void LauncherApp::check_openers() {
    std::erase_if(openers, [this](const Opener& o) {
        if (opener_failed(o.child)) {
            show_notice(o.what + " (no browser or file manager answered)");
            return true;
        }
        return !o.child.running();
    });
}

void LauncherApp::show_notice(std::string text) {
    notice = Notice{std::move(text), frame_clock() + NOTICE_SECONDS};
}

std::optional<std::string> LauncherApp::current_notice() const {
    if (!notice || frame_clock() >= notice->until) return std::nullopt;
    return notice->text;
}

} // namespace launcher
