#include "app/launcher_app.h"

#include "platform/files.h"
#include "updates/apk_rebuild.h"
#include "updates/release_feed.h"

namespace launcher {

void LauncherApp::start_release_feed() {
    spawn_job([job = job, repaint = context.repaint, endpoints = context.endpoints] {
        check_release_feed(job, repaint, endpoints);
    });
}

void LauncherApp::select_apk_and_rebuild() {
    if (!game_folder_ready()) return;
    if (!context.file_dialog) return;
    const auto chosen = context.file_dialog(APK_DIALOG_TITLE, APK_FILTER_NAME, {APK_FILTER_EXTENSION}, false);
    if (chosen.empty()) return;
    const std::filesystem::path apk = chosen.front();
    // A file that is no APK of the game changes nothing: not the chosen APK, not the libraries.
    if (auto checked = check_apk(apk); !checked) {
        job.lock()->phase = JobPhase::failed(checked.error());
        return;
    }
    config.apk_path = platform::path_to_utf8(apk);
    save_config();
    spawn_job([apk, root = install_root, job = job, repaint = context.repaint] {
        rebuild_from_apk(apk, root, job, repaint);
    });
}

} // namespace launcher
