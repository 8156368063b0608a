/*
 * Turns clicks into download, repair and import jobs that share one task slot, and carries their
 * results back into the settings. A job body gets copies of the root and options, and reports
 * through the slot's GameDataState record, which the card and menu read as snapshots. When a job
 * ends, its on_done logs the end and moves the record's install_outcome into the config. set_up
 * has to come first, because it builds the slot and stores the queue that the job options use.
 */
#include "gamedata/game_data_feature.h"

#include "core/config.h"
#include "core/game_data_task.h"
#include "core/job_log.h"
#include "core/startup.h"
#include "gamedata/download.h"
#include "gamedata/import.h"
#include "gamedata/repair.h"
#include "platform/files.h"
#include "platform/log.h"

#include <future>
#include <memory>
#include <thread>
#include <utility>

namespace launcher {

namespace {

// The separator is chosen by whether `text` is still empty, so two files give "a.001, a.002", one
// file gives no comma and an empty list gives an empty string.
std::string chosen_files_text(const std::vector<std::filesystem::path>& files) {
    std::string text;
    for (const auto& f : files)
        text += (text.empty() ? "" : ", ") + platform::path_to_utf8(f);
    return text;
}

} // namespace

void GameDataFeature::set_up(FeatureContext& ctx) {
    // Kept as a plain pointer, so ctx.install has to outlive every later read by the card and the
    // menu.
    shown_install = &ctx.install;
    GameDataState first = initial_game_data_state(ctx.install.root, ctx.install.config.game_data_installed,
                                                  web_domain(ctx.install.endpoints));
    // Overrides whatever phase the disk suggested, so the card names the missing folder instead of
    // offering a start.
    if (ctx.install.folder_missing) first.phase = GameDataPhase::failed(GAME_FOLDER_MISSING);
    // The slot is replaced as a whole, so this must come before the join below and before any job
    // starts.
    jobs =
        TaskSlot<GameDataState>(Shared<GameDataState>(std::move(first)), ctx.repaint, true, ctx.main_thread);
    // Its parts on disk are half of a download that only RESUME may carry on.
    jobs.join(ctx.install.game_files,
              {[](const GameDataState& s) { return s.phase.is(GameDataPhaseKind::Paused); },
               game_data_hold_reason});
    // options() copies this queue into each job's forget_install, so it must be set before the
    // first start.
    main_thread = ctx.main_thread;
}

bool GameDataFeature::perform(GameDataClick click, FeatureContext& ctx) {
    switch (click) {
    case GameDataClick::Download:
    // Both clicks take the same path, since start_download uses try_resume, which also accepts a
    // paused slot.
    case GameDataClick::Resume:
        return start_download(ctx.install);
    case GameDataClick::Pause:
        pause();
        return false;
    case GameDataClick::Import:
        return import_chosen(ctx.desktop, ctx.install);
    case GameDataClick::Repair:
        return start_repair(ctx.install);
    }
    // Each enumerator returns above, so only a value outside the enum gets here.
    return false;
}

// The config flag is written only after a job has ended, so a record already at Ready has to hide
// the import by itself.
bool import_offered(bool game_data_installed, GameDataPhaseKind phase) {
    return !game_data_installed && phase != GameDataPhaseKind::Ready;
}

std::vector<MenuEntry<GameDataClick>> GameDataFeature::menu_entries() const {
    std::vector<MenuEntry<GameDataClick>> out{{"Repair Game Data", GameDataClick::Repair, true}};
    // Before set_up there is no install to ask, and the menu holds the repair alone.
    if (shown_install &&
        import_offered(shown_install->config.game_data_installed, jobs.snapshot().phase.kind))
        out.push_back({"Import ZIP / .001-.003", GameDataClick::Import});
    return out;
}

std::string game_data_hold_reason(const GameDataState& state) {
    switch (state.phase.kind) {
    case GameDataPhaseKind::Paused:
        return GAME_DATA_PAUSED_TEXT;
    case GameDataPhaseKind::Repairing:
        return GAME_DATA_REPAIRING_TEXT;
    default:
        // Any phase other than paused or repairing gets this text, a running download included.
        return GAME_DATA_INSTALLING_TEXT;
    }
}

// Does nothing unless a job runs and its phase is Downloading, so repairs and imports are not
// stopped here.
void GameDataFeature::pause_for_exit(std::chrono::milliseconds bound) const {
    if (!jobs.running() || !jobs.snapshot().phase.is(GameDataPhaseKind::Downloading)) return;
    platform::log_info("the launcher ends: pausing the download");
    pause();
    const auto deadline = std::chrono::steady_clock::now() + bound;
    // Polls so that the wait stays bounded: with 3000 ms it gives up about 3 s after the stop
    // request, late by at most roughly one sleep.
    while (jobs.running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (jobs.running()) platform::log_warn("the download did not stop within {} ms", bound.count());
}

GameDataOptions GameDataFeature::options(InstallContext& install) {
    // Stored before the job starts, so its first chunk already sees the current limit; the pointer
    // is shared, so later changes reach the running job too.
    download_limit->store(install.config.download_limit_mb_s);
    GameDataOptions options;
    options.speed_limit = download_limit;
    // Copied by value: a change made during a job counts only from the next one.
    options.keep_downloaded_parts = install.config.keep_downloaded_parts;
    // The settings belong to the main thread: the job hands the change over and waits until it is
    // on disk. The task runs only inside the app's frames, while `install` lives.
    options.forget_install = [queue = main_thread, settings = &install] {
        auto recorded = std::make_shared<std::promise<void>>();
        std::future<void> done = recorded->get_future();
        queue->post([settings, recorded] {
            // A flag that is already false costs no write to the settings file.
            if (settings->config.game_data_installed) {
                settings->config.game_data_installed = false;
                settings->save_config();
            }
            recorded->set_value();
        });
        done.wait(); // also ends if the task is dropped unrun (a broken promise)
    };
    return options;
}

bool GameDataFeature::start_download(InstallContext& install) {
    // options(install) is evaluated here on the caller's thread, so the job works from copies of
    // the settings.
    return jobs
        .try_resume([](GameDataState&) {},
                    [root = install.root, ctx = GameDataTask{jobs.task()}, endpoints = install.endpoints,
                     options = options(install)] {
                        log_job_start("download");
                        download_game_data(root, ctx, endpoints, options);
                    },
                    on_job_done(install, "download"))
        .started();
}

// Repair and import write the same part files and the same card as a running or paused download:
// while one holds the slot they are refused with its reason.
bool GameDataFeature::start_repair(InstallContext& install) {
    // Unlike a download this uses try_start, so a paused download refuses it too.
    return jobs
        .try_start([](GameDataState&) {},
                   [root = install.root, ctx = GameDataTask{jobs.task()}, endpoints = install.endpoints,
                    options = options(install)] {
                       log_job_start("repair");
                       repair_game_data(root, ctx, endpoints, options);
                   },
                   on_job_done(install, "repair"))
        .started();
}

bool GameDataFeature::import_chosen(DesktopServices& desktop, InstallContext& install) {
    if (jobs.check_start() || !desktop.file_dialog) return false;
    auto chosen = desktop.file_dialog(IMPORT_DIALOG_TITLE, IMPORT_FILTER_NAME, IMPORT_EXTENSIONS, true);
    if (chosen.empty()) return false; // cancelled, or no dialog on this system
    const Task<GameDataState>& task = jobs.task();
    // The slot may have been taken while the dialog was open, so try_start decides again. The body
    // moves `chosen` out and is therefore good for one run.
    return jobs
        .try_start([](GameDataState&) {},
                   [chosen = std::move(chosen), root = install.root,
                    ctx = GameDataTask{task.record, task.repaint}, options = options(install)]() mutable {
                       // Logged before the next line moves the list away.
                       log_job_start("import", chosen_files_text(chosen));
                       import_game_data(std::move(chosen), root, ctx, options);
                   },
                   on_job_done(install, "import"))
        .started();
}

bool GameDataFeature::refuse_without_folder(const InstallContext& install) const {
    if (!install.folder_missing) return false;
    jobs.publish([](GameDataState& s) { s.phase = GameDataPhase::failed(GAME_FOLDER_MISSING); });
    return true;
}

std::function<void()> GameDataFeature::on_job_done(InstallContext& install, const char* job) const {
    // Captures `this`, `install` and the bare `job` pointer, so all three must outlive the job; a
    // string literal does for the name.
    return [this, &install, job] {
        const GameDataState end = jobs.snapshot();
        log_job_end(job, end.phase, end.status);
        apply_outcome(install);
    };
}

void GameDataFeature::apply_outcome(InstallContext& install) const {
    // Taking the outcome out under the lock means it is applied once. The lock ends with this
    // statement, so save_config runs without holding the record.
    const std::optional<InstallOutcome> outcome =
        std::exchange(jobs.record().lock()->install_outcome, std::nullopt);
    // A job that left no outcome leaves the installed flag as it was.
    if (!outcome) return;
    const bool installed = *outcome == InstallOutcome::Installed;
    // Saves only on a real change: Installed with the flag already true writes nothing.
    if (install.config.game_data_installed == installed) return;
    install.config.game_data_installed = installed;
    install.save_config();
}

} // namespace launcher
