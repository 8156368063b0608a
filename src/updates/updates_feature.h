#pragma once
// Game updates as a feature: the release feed and the APK rebuild, each with its own record and
// task slot. The rebuild's slot joins the install's game-files group: a game-data job (or a paused
// download) refuses it, and it refuses them while it runs.
#include "core/desktop_services.h"
#include "core/install_context.h"
#include "core/task.h"
#include "updates/apk_rebuild.h"
#include "updates/release_feed.h"

namespace launcher {

// Why a running rebuild refuses a game-data job.
inline constexpr const char* REBUILD_RUNNING_TEXT = "The APK rebuild is running \u2014 wait for it to finish";

struct UpdatesFeature {
    TaskSlot<ReleaseFeedState> release_feed;
    TaskSlot<RebuildState> rebuild;

    void set_up(const Repaint& repaint, const SharedTaskGroup& game_files);
    // Once, at start.
    void check_release_feed(const InstallContext& install);
    // Asks for an APK unless the game-files group refuses the rebuild (before the dialog; the refusal
    // stays in the group for the card); one that is no APK of the game fails in the rebuild's record
    // and changes nothing else; otherwise it becomes the chosen APK and the rebuild starts. True when
    // it started.
    bool select_apk_and_rebuild(DesktopServices& desktop, InstallContext& install);
};

} // namespace launcher
