#include "app/launcher_app.h"
#include "gamedata/download.h"
#include "gamedata/import.h"
#include "gamedata/repair.h"

#include <future>
#include <memory>

namespace launcher {

namespace {

// Counts a game-data job from its start until its body has returned, however it returns.
struct RunningJob {
    std::shared_ptr<std::atomic<int>> count;
    ~RunningJob() { count->fetch_sub(1); }
};

} // namespace

bool LauncherApp::game_data_job_running() const {
    return game_data_jobs->load() > 0;
}

void LauncherApp::spawn_game_data_job(std::function<void()> body) {
    game_data_jobs->fetch_add(1);
    spawn_job([count = game_data_jobs, body = std::move(body)] {
        RunningJob running{count};
        body();
    });
}

GameDataOptions LauncherApp::game_data_options() {
    download_limit->store(config.download_limit_mb_s);
    GameDataOptions options;
    options.speed_limit = download_limit;
    // The settings belong to this thread: the job hands the change over and waits until it is on
    // disk. The job never touches `this`; the task runs only inside this app's frames.
    options.forget_install = [queue = main_thread, this] {
        auto recorded = std::make_shared<std::promise<void>>();
        std::future<void> done = recorded->get_future();
        queue->post([this, recorded] {
            if (config.game_data_installed) {
                config.game_data_installed = false;
                save_config();
            }
            recorded->set_value();
        });
        done.wait(); // also ends if the task is dropped unrun (a broken promise)
    };
    return options;
}

// The card offers DOWNLOAD and RESUME only while no job runs, so the download is not held back here:
// a resume click right as the paused job winds down must not be lost.
void LauncherApp::start_download() {
    if (!game_folder_ready()) return;
    pause_requested->store(false);
    spawn_game_data_job([root = install_root, ctx = JobContext{job, context.repaint, pause_requested},
                         endpoints = context.endpoints, options = game_data_options()] {
        download_game_data(root, ctx, endpoints, options);
    });
}

// Repair and import write the same part files and the same card as a running job: while one runs,
// their menu entries stay but do nothing.
void LauncherApp::start_repair() {
    if (!game_folder_ready() || game_data_job_running()) return;
    pause_requested->store(false);
    spawn_game_data_job([root = install_root, ctx = JobContext{job, context.repaint, {}},
                         endpoints = context.endpoints,
                         options = game_data_options()] { repair_game_data(root, ctx, endpoints, options); });
}

void LauncherApp::import_game_data_dialog() {
    if (!game_folder_ready() || game_data_job_running() || !context.file_dialog) return;
    auto chosen = context.file_dialog(IMPORT_DIALOG_TITLE, IMPORT_FILTER_NAME, IMPORT_EXTENSIONS, true);
    if (chosen.empty()) return; // cancelled, or no dialog on this system
    spawn_game_data_job([chosen = std::move(chosen), root = install_root,
                         ctx = JobContext{job, context.repaint, {}},
                         options = game_data_options()]() mutable {
        import_game_data(std::move(chosen), root, ctx, options);
    });
}

} // namespace launcher
