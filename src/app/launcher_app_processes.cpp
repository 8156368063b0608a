#include "app/launcher_app.h"
#include "processes/game_launch.h"
#include "processes/links.h"

#include <utility>

namespace launcher {

// The bridge start may take seconds: START GAME runs as a job and the window keeps drawing. A
// second click while it runs does nothing.
void LauncherApp::launch_game() {
    if (!game_folder_ready() || game_launch.running()) return;
    if (notice && notice->until == NOTICE_UNTIL_NEXT_START) notice.reset();
    game_launch.try_start([](GameLaunchState& s) { s = {}; },
                          [root = install.root, settings = install.config,
                           options = game_launch_options(install.endpoints),
                           task = game_launch.task()] { run_game_launch(root, settings, options, task); });
}

void LauncherApp::take_launched_game() {
    if (game_launch.running()) return;
    GameLaunchState done = std::exchange(*game_launch.record().lock(), GameLaunchState{});
    // Kept so the background video can hold still while the game runs; an earlier game runs on.
    if (done.game) games.push_back(std::move(*done.game));
    // A game that cannot start says so until the next try: the reason (a folder name) stays.
    if (done.failure) notice = Notice{*done.failure, NOTICE_UNTIL_NEXT_START};
}

void LauncherApp::open_url(const std::string& url) {
    if (!context.open_url) return;
    watch_opener(context.open_url(url), "Could not open the web page");
}

void LauncherApp::open_save_folder() {
    if (!game_folder_ready() || !context.open_save_folder) return;
    watch_opener(context.open_save_folder(install.root), "Could not open the save folder");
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
