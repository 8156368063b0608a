#pragma once
// Game updates as a feature: the release feed and the APK rebuild, each with its own record and
// task slot. Whether a game-data job stands in the rebuild's way is the app's rule.
#include "core/desktop_services.h"
#include "core/install_context.h"
#include "core/task.h"
#include "updates/apk_rebuild.h"
#include "updates/release_feed.h"

namespace launcher {

struct UpdatesFeature {
    TaskSlot<ReleaseFeedState> release_feed;
    TaskSlot<RebuildState> rebuild;

    void set_up(const Repaint& repaint);
    // Once, at start.
    void check_release_feed(const InstallContext& install);
    // Asks for an APK; one that is no APK of the game fails in the rebuild's record and changes
    // nothing else; otherwise it becomes the chosen APK and the rebuild starts. True when it started.
    bool select_apk_and_rebuild(DesktopServices& desktop, InstallContext& install);
};

} // namespace launcher
