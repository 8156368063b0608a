#pragma once
// The game data as a feature: the one task slot of the download, import and repair over the
// game-data record, the live speed limit, and the starts of its jobs. Which other job may stand in
// the way (a rebuild) is the app's rule, not this feature's.
#include "core/desktop_services.h"
#include "core/game_data_state.h"
#include "core/install_context.h"
#include "core/main_thread_queue.h"
#include "core/task.h"
#include "gamedata/options.h"

namespace launcher {

struct GameDataFeature {
    TaskSlot<GameDataState> jobs; // download (its stop flag pauses it), import, repair
    // The settings' speed limit as the running job reads it; set from the settings every frame.
    SpeedLimit download_limit = make_speed_limit();
    SharedMainThreadQueue main_thread; // where a job hands the settings a change

    // Once, before the first frame: the card's first state and how jobs wake the window.
    void set_up(GameDataState initial, const Repaint& repaint, SharedMainThreadQueue queue);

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
