#pragma once
// Game updates as a feature: the release feed and the APK rebuild, each with its own record and
// task slot, and the release card's banner art. The rebuild's slot joins the install's game-files
// group: a game-data job (or a paused download) refuses it, and it refuses them while it runs.
#include "core/desktop_services.h"
#include "core/feature_context.h"
#include "core/feature_parts.h"
#include "core/install_context.h"
#include "core/task.h"
#include "core/texture.h"
#include "updates/apk_rebuild.h"
#include "updates/release_feed.h"
#include "updates/updates_click.h"

#include <optional>
#include <vector>

namespace launcher {

// The release card's banner is drawn this large (logical units); its art is kept at that size.
inline constexpr platform::ImageSize RELEASE_BANNER_SIZE{302, 138};

// Why a running rebuild refuses a game-data job.
inline constexpr const char* REBUILD_RUNNING_TEXT = "The APK rebuild is running \u2014 wait for it to finish";

struct UpdatesFeature {
    using Click = UpdatesClick;

    TaskSlot<ReleaseFeedState> release_feed;
    TaskSlot<RebuildState> rebuild;
    std::optional<Texture> banner;                 // the release card's art
    const InstallContext* shown_install = nullptr; // the installed version the cards show

    // Once, before the first frame: the slots, the banner art, and the release feed's one check.
    void set_up(FeatureContext& ctx);
    void tear_down(FeatureContext& ctx);
    // True when a rebuild started.
    bool perform(UpdatesClick click, FeatureContext& ctx);
    std::vector<MenuEntry<UpdatesClick>> menu_entries() const;

    void check_release_feed(const InstallContext& install);
    // Asks for an APK unless the game-files group refuses the rebuild (before the dialog; the refusal
    // stays in the group for the card); one that is no APK of the game fails in the rebuild's record
    // and changes nothing else; otherwise it becomes the chosen APK and the rebuild starts. True when
    // it started.
    bool select_apk_and_rebuild(DesktopServices& desktop, InstallContext& install);
};

} // namespace launcher
