/*
 * Starts the game and the desktop's openers, and turns their failures into the single notice slot
 * that current_notice reads. An opener that fails to start is reported at once; one that starts
 * waits in openers until check_openers finds it failed or finished.
 */
#include "app/launcher_app.h"
#include "processes/links.h"

#include <utility>

namespace launcher {

void LauncherApp::launch_game() {
    if (refuse_without_game_folder() || game_launch.running()) return;
    // Cleared only past the guards above, so a click while a start is running leaves the old
    // reason standing. Timed notices are left to run out.
    if (notice && notice->until == NOTICE_UNTIL_NEXT_START) notice.reset();
    // A game that cannot start says so until the next try: the reason (a folder name) stays.
    game_launch.start(install, [this](std::string reason) { notice = Notice{std::move(reason), NOTICE_UNTIL_NEXT_START}; });
}

void LauncherApp::open_url(const std::string& url) {
    if (!context.open_url) return;
    watch_opener(context.open_url(url), "Could not open the web page");
}

void LauncherApp::open_save_folder() {
    if (refuse_without_game_folder() || !context.open_save_folder) return;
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
    // Failure is tested before running(), so a failed opener is reported once and then dropped;
    // one that ended otherwise goes silently.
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
