#pragma once
// The game data as a feature: the one task slot of the download, import and repair over the
// game-data record, the live speed limit, and the starts of its jobs. Which other job may stand in
// the way (a rebuild) is the app's rule, not this feature's.
#include "core/desktop_services.h"
#include "core/feature_context.h"
#include "core/feature_parts.h"
#include "core/game_data_state.h"
#include "core/install_context.h"
#include "core/main_thread_queue.h"
#include "core/task.h"
#include "gamedata/game_data_click.h"
#include "gamedata/options.h"

#include <vector>

namespace launcher {

// The import line and the menu's import entry exist only before the game data is installed.
bool import_offered(bool game_data_installed, GameDataPhaseKind phase);

struct GameDataFeature {
    using Click = GameDataClick;

    TaskSlot<GameDataState> jobs; // download (its stop flag pauses it), import, repair
    // The settings' speed limit as the running job reads it; set from the settings every frame.
    SpeedLimit download_limit = make_speed_limit();
    SharedMainThreadQueue main_thread; // where a job hands the settings a change

    const InstallContext* shown_install = nullptr; // what the card and the menu read

    // Once, before the first frame: the card starts from what is on disk (installed, part files of a
    // paused download, or idle; without a game folder, why nothing can start).
    void set_up(FeatureContext& ctx);
    // Starts or pauses the job the click asks for; true when a job started.
    bool perform(GameDataClick click, FeatureContext& ctx);
    // Its entries of the options menu: repair, and the import while nothing is installed.
    std::vector<MenuEntry<GameDataClick>> menu_entries() const;

    // A job runs, or a download stands paused half-way.
    bool busy() const;
    // The product's options with the settings' live speed limit; `install` outlives every job's use
    // of it (the hand-over runs on the main thread inside the app's frames).
    GameDataOptions options(InstallContext& install);

    // Each starts its job unless one runs; true when it started.
    bool start_download(InstallContext& install);
    bool start_repair(InstallContext& install);
    // Asks for the files first; nothing starts on a cancel.
    bool import_chosen(DesktopServices& desktop, InstallContext& install);
    void pause() const { jobs.request_stop(); }

    // Without a game folder nothing may start or be written: true when that is so, after the card
    // was told why.
    bool refuse_without_folder(const InstallContext& install) const;
    // After the frame: a job's explicit outcome into the settings (an extraction ended clean, or a
    // failure left the installed marker gone). Drawing never changes the settings.
    void apply_outcome(InstallContext& install) const;
};

} // namespace launcher
