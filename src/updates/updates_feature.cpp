#include "updates/updates_feature.h"

#include "core/job_log.h"
#include "platform/files.h"
#include "platform/log.h"

namespace launcher {

void UpdatesFeature::set_up(const Repaint& repaint) {
    release_feed = TaskSlot<ReleaseFeedState>({}, repaint);
    rebuild = TaskSlot<RebuildState>({}, repaint);
}

void UpdatesFeature::check_release_feed(const InstallContext& install) {
    release_feed.try_start([task = release_feed.task(), endpoints = install.endpoints] {
        log_job_start("release feed");
        ::launcher::check_release_feed(task, endpoints);
        const ReleaseFeedState end = task.record.snapshot();
        if (end.release_error) {
            log_job_end("release feed", *end.release_error, true);
        } else if (end.latest_release) {
            log_job_end("release feed", "latest build " + end.latest_release->version, false);
        }
    });
}

bool UpdatesFeature::select_apk_and_rebuild(DesktopServices& desktop, InstallContext& install) {
    if (rebuild.running() || !desktop.file_dialog) return false;
    const auto chosen = desktop.file_dialog(APK_DIALOG_TITLE, APK_FILTER_NAME, {APK_FILTER_EXTENSION}, false);
    if (chosen.empty()) return false;
    const std::filesystem::path apk = chosen.front();
    // A file that is no APK of the game changes nothing: not the chosen APK, not the libraries.
    if (auto checked = check_apk(apk); !checked) {
        platform::log_warn("APK rebuild: {} refused: {}", platform::path_to_utf8(apk), checked.error());
        rebuild.publish([&](RebuildState& s) { s.phase = GameDataPhase::failed(checked.error()); });
        return false;
    }
    install.config.apk_path = platform::path_to_utf8(apk);
    install.save_config();
    return rebuild.try_start([apk, root = install.root, task = rebuild.task()] {
        log_job_start("APK rebuild", platform::path_to_utf8(apk));
        rebuild_from_apk(apk, root, task);
        const RebuildState end = task.record.snapshot();
        log_job_end("APK rebuild", end.phase, end.status);
    });
}

} // namespace launcher
