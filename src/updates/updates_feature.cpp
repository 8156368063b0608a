#include "updates/updates_feature.h"

#include "platform/files.h"

namespace launcher {

void UpdatesFeature::set_up(const Repaint& repaint, const SharedTaskGroup& game_files) {
    release_feed = TaskSlot<ReleaseFeedState>({}, repaint);
    rebuild = TaskSlot<RebuildState>({}, repaint);
    rebuild.join(game_files, {{}, [](const RebuildState&) { return std::string(REBUILD_RUNNING_TEXT); }});
}

void UpdatesFeature::check_release_feed(const InstallContext& install) {
    release_feed.try_start([task = release_feed.task(), endpoints = install.endpoints] {
        ::launcher::check_release_feed(task, endpoints);
    });
}

bool UpdatesFeature::select_apk_and_rebuild(DesktopServices& desktop, InstallContext& install) {
    if (rebuild.check_start() || !desktop.file_dialog) return false;
    const auto chosen = desktop.file_dialog(APK_DIALOG_TITLE, APK_FILTER_NAME, {APK_FILTER_EXTENSION}, false);
    if (chosen.empty()) return false;
    const std::filesystem::path apk = chosen.front();
    // A file that is no APK of the game changes nothing: not the chosen APK, not the libraries.
    if (auto checked = check_apk(apk); !checked) {
        rebuild.publish([&](RebuildState& s) { record_failed(s, checked.error()); });
        return false;
    }
    install.config.apk_path = platform::path_to_utf8(apk);
    install.save_config();
    return rebuild
        .try_start([apk, root = install.root, task = rebuild.task()] { rebuild_from_apk(apk, root, task); })
        .started();
}

} // namespace launcher
