#pragma once
// The game data as a feature: the one task slot of the download, import and repair over the
// game-data record, the live speed limit, and the starts of its jobs. The slot joins the install's
// game-files group, so a rebuild and a game-data job never run at once; a paused download holds it
// too, for everything but its own resumption.
#include "core/desktop_services.h"
#include "core/feature_context.h"
#include "core/feature_parts.h"
#include "core/game_data_state.h"
#include "core/install_context.h"
#include "core/main_thread_queue.h"
#include "core/task.h"
#include "gamedata/game_data_click.h"
#include "gamedata/options.h"

#include <chrono>
#include <vector>

namespace launcher {

// How long the launcher's end waits for a download to stop; it stops at its next chunk or wait step.
inline constexpr std::chrono::milliseconds EXIT_PAUSE_WAIT{3000};

// The import line and the menu's import entry exist only before the game data is installed.
bool import_offered(bool game_data_installed, GameDataPhaseKind phase);

// Why the game data's slot stands in another start's way, by the record's phase.
inline constexpr const char* GAME_DATA_PAUSED_TEXT =
    "The download is paused \u2014 resume it and let it finish first";
inline constexpr const char* GAME_DATA_REPAIRING_TEXT = "A repair is running \u2014 wait for it to finish";
inline constexpr const char* GAME_DATA_INSTALLING_TEXT =
    "Game data is still installing \u2014 wait for it to finish";
std::string game_data_hold_reason(const GameDataState& state);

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

    // The product's options with the settings' live speed limit; `install` outlives every job's use
    // of it (the hand-over runs on the main thread inside the app's frames).
    GameDataOptions options(InstallContext& install);

    // Each starts its job unless the game-files group refuses it (the refusal stays in the group for
    // the card); true when it started. The job's end writes its outcome into the settings on the main
    // thread. A download resumes a paused one; a repair or an import never replaces it.
    bool start_download(InstallContext& install);
    bool start_repair(InstallContext& install);
    // Refused before the dialog, so nobody picks files that are then not used; nothing starts on a
    // cancel.
    bool import_chosen(DesktopServices& desktop, InstallContext& install);
    void pause() const { jobs.request_stop(); }
    // The launcher ends: a running download is paused and given up to `bound` to stop, so its last
    // chunk is on disk and its card says PAUSED when it ends. Other jobs are left to the process's end.
    void pause_for_exit(std::chrono::milliseconds bound = EXIT_PAUSE_WAIT) const;

    // Without a game folder nothing may start or be written: true when that is so, after the card
    // was told why.
    bool refuse_without_folder(const InstallContext& install) const;
    // On the main thread after a job: its explicit outcome into the settings (an extraction ended
    // clean, or a failure left the installed marker gone). Drawing never changes the settings.
    void apply_outcome(InstallContext& install) const;
    // What every game-data job's start hands its slot as on_done: its end line, then the outcome.
    std::function<void()> on_job_done(InstallContext& install, const char* job = "game data") const;
};

} // namespace launcher
