#include "updates/updates_feature.h"

#include "core/embedded_assets.h"
#include "core/job_log.h"
#include "platform/files.h"
#include "platform/log.h"
#include "processes/links.h"

namespace launcher {

void UpdatesFeature::set_up(FeatureContext& ctx) {
    shown_install = &ctx.install;
    release_feed = TaskSlot<ReleaseFeedState>({}, ctx.repaint);
    rebuild = TaskSlot<RebuildState>({}, ctx.repaint);
    rebuild.join(ctx.install.game_files,
                 {{}, [](const RebuildState&) { return std::string(REBUILD_RUNNING_TEXT); }});
    if (ctx.desktop.load_texture)
        banner = ctx.desktop.load_texture("banner", assets::banner_png(), RELEASE_BANNER_SIZE);
    check_release_feed(ctx.install);
}

void UpdatesFeature::tear_down(FeatureContext& ctx) {
    if (banner && ctx.desktop.release_texture) ctx.desktop.release_texture(*banner);
    banner.reset();
}

bool UpdatesFeature::perform(UpdatesClick click, FeatureContext& ctx) {
    switch (click) {
    case UpdatesClick::ChooseApk:
        return select_apk_and_rebuild(ctx.desktop, ctx.install);
    case UpdatesClick::OpenDownloadPage:
        if (ctx.desktop.open_url) (void)ctx.desktop.open_url(download_page_link(ctx.install.endpoints));
        return false;
    }
    return false;
}

std::vector<MenuEntry<UpdatesClick>> UpdatesFeature::menu_entries() const {
    return {{"Update with New APK", UpdatesClick::ChooseApk}};
}

void UpdatesFeature::check_release_feed(const InstallContext& install) {
    release_feed.try_start([](ReleaseFeedState&) {},
                           [task = release_feed.task(), endpoints = install.endpoints] {
                               log_job_start("release feed");
                               ::launcher::check_release_feed(task, endpoints);
                           },
                           [record = release_feed.record()] {
                               const ReleaseFeedState end = record.snapshot();
                               if (end.release_error) log_job_end("release feed", *end.release_error, true);
                               if (end.latest_release)
                                   log_job_end("release feed", "latest build " + end.latest_release->version,
                                               false);
                           });
}

bool UpdatesFeature::select_apk_and_rebuild(DesktopServices& desktop, InstallContext& install) {
    if (rebuild.check_start() || !desktop.file_dialog) return false;
    const auto chosen = desktop.file_dialog(APK_DIALOG_TITLE, APK_FILTER_NAME, {APK_FILTER_EXTENSION}, false);
    if (chosen.empty()) return false;
    const std::filesystem::path apk = chosen.front();
    // A file that is no APK of the game changes nothing: not the chosen APK, not the libraries.
    if (auto checked = check_apk(apk); !checked) {
        platform::log_warn("APK rebuild: {} refused: {}", platform::path_to_utf8(apk), checked.error());
        rebuild.publish([&](RebuildState& s) { record_failed(s, checked.error()); });
        return false;
    }
    install.config.apk_path = platform::path_to_utf8(apk);
    install.save_config();
    return rebuild
        .try_start([](RebuildState&) {},
                   [apk, root = install.root, task = rebuild.task()] {
                       log_job_start("APK rebuild", platform::path_to_utf8(apk));
                       rebuild_from_apk(apk, root, task);
                   },
                   [record = rebuild.record()] {
                       const RebuildState end = record.snapshot();
                       const bool failed = end.phase == RebuildPhase::Failed;
                       log_job_end("APK rebuild", failed ? end.failure : end.status, failed);
                   })
        .started();
}

} // namespace launcher
