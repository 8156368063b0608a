#include "app/launcher_app.h"
#include "gamedata/download.h"
#include "gamedata/import.h"
#include "gamedata/repair.h"

#include <future>
#include <memory>

namespace launcher {

GameDataOptions LauncherApp::game_data_options() {
    download_limit->store(install.config.download_limit_mb_s);
    GameDataOptions options;
    options.speed_limit = download_limit;
    options.keep_downloaded_parts = install.config.keep_downloaded_parts;
    // The settings belong to this thread: the job hands the change over and waits until it is on
    // disk. The job never touches `this`; the task runs only inside this app's frames.
    options.forget_install = [queue = main_thread, this] {
        auto recorded = std::make_shared<std::promise<void>>();
        std::future<void> done = recorded->get_future();
        queue->post([this, recorded] {
            if (install.config.game_data_installed) {
                install.config.game_data_installed = false;
                install.save_config();
            }
            recorded->set_value();
        });
        done.wait(); // also ends if the task is dropped unrun (a broken promise)
    };
    return options;
}

bool LauncherApp::game_data_busy() const {
    return game_data.running() || game_data.snapshot().phase.is(JobPhaseKind::Paused);
}

// A rebuild and a game-data job never run at once: both end in the game's files on disk.
void LauncherApp::start_game_data_job(std::function<void()> body) {
    if (rebuild.running()) {
        card_refusal = CardRefusal{CardBlocker::Rebuild, GAME_DATA_WAITS_TEXT};
        return;
    }
    if (!game_data.try_start(std::move(body))) return;
    card_refusal.reset();
    // An earlier rebuild's failure is no longer the card's latest news.
    rebuild.publish([](RebuildState& s) { s = {}; });
}

void LauncherApp::start_download() {
    if (!game_folder_ready()) return;
    start_game_data_job(
        [root = install.root, ctx = JobContext{game_data.task()}, endpoints = install.endpoints,
         options = game_data_options()] { download_game_data(root, ctx, endpoints, options); });
}

// Repair and import write the same part files and the same card as a running job: while one runs,
// their menu entries stay but do nothing.
void LauncherApp::start_repair() {
    if (!game_folder_ready()) return;
    start_game_data_job([root = install.root, ctx = JobContext{game_data.task()},
                         endpoints = install.endpoints,
                         options = game_data_options()] { repair_game_data(root, ctx, endpoints, options); });
}

void LauncherApp::import_game_data_dialog() {
    if (!game_folder_ready() || game_data.running() || !context.file_dialog) return;
    if (rebuild.running()) {
        card_refusal = CardRefusal{CardBlocker::Rebuild, GAME_DATA_WAITS_TEXT};
        return;
    }
    auto chosen = context.file_dialog(IMPORT_DIALOG_TITLE, IMPORT_FILTER_NAME, IMPORT_EXTENSIONS, true);
    if (chosen.empty()) return; // cancelled, or no dialog on this system
    const Task<JobState>& task = game_data.task();
    start_game_data_job([chosen = std::move(chosen), root = install.root,
                         ctx = JobContext{task.record, task.repaint},
                         options = game_data_options()]() mutable {
        import_game_data(std::move(chosen), root, ctx, options);
    });
}

} // namespace launcher
