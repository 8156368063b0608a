#include "app/launcher_app.h"

#include "platform/files.h"

namespace launcher {

void LauncherApp::start_release_feed() {
    release_feed.try_start(
        [task = release_feed.task(), endpoints = install.endpoints] { check_release_feed(task, endpoints); });
}

void LauncherApp::select_apk_and_rebuild() {
    if (!game_folder_ready()) return;
    // Refused before the dialog, so nobody picks an APK that is then not used.
    if (game_data_busy()) {
        card_refusal = CardRefusal{CardBlocker::GameData, REBUILD_WAITS_TEXT};
        return;
    }
    if (rebuild.running() || !context.file_dialog) return;
    const auto chosen = context.file_dialog(APK_DIALOG_TITLE, APK_FILTER_NAME, {APK_FILTER_EXTENSION}, false);
    if (chosen.empty()) return;
    const std::filesystem::path apk = chosen.front();
    // A file that is no APK of the game changes nothing: not the chosen APK, not the libraries.
    if (auto checked = check_apk(apk); !checked) {
        rebuild.publish([&](RebuildState& s) { s.phase = JobPhase::failed(checked.error()); });
        return;
    }
    install.config.apk_path = platform::path_to_utf8(apk);
    install.save_config();
    if (rebuild.try_start(
            [apk, root = install.root, task = rebuild.task()] { rebuild_from_apk(apk, root, task); }))
        card_refusal.reset();
}

} // namespace launcher
