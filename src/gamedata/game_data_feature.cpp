#include "gamedata/game_data_feature.h"

#include "core/config.h"
#include "core/game_data_task.h"
#include "gamedata/download.h"
#include "gamedata/import.h"
#include "gamedata/repair.h"

#include <future>
#include <memory>
#include <utility>

namespace launcher {

void GameDataFeature::set_up(GameDataState initial, const Repaint& repaint, SharedMainThreadQueue queue) {
    jobs = TaskSlot<GameDataState>(Shared<GameDataState>(std::move(initial)), repaint, true);
    main_thread = std::move(queue);
}

bool GameDataFeature::busy() const {
    return jobs.running() || jobs.snapshot().phase.is(GameDataPhaseKind::Paused);
}

GameDataOptions GameDataFeature::options(InstallContext& install) {
    download_limit->store(install.config.download_limit_mb_s);
    GameDataOptions options;
    options.speed_limit = download_limit;
    options.keep_downloaded_parts = install.config.keep_downloaded_parts;
    // The settings belong to the main thread: the job hands the change over and waits until it is
    // on disk. The task runs only inside the app's frames, while `install` lives.
    options.forget_install = [queue = main_thread, settings = &install] {
        auto recorded = std::make_shared<std::promise<void>>();
        std::future<void> done = recorded->get_future();
        queue->post([settings, recorded] {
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
    return jobs.try_start(
        [root = install.root, ctx = GameDataTask{jobs.task()}, endpoints = install.endpoints,
         options = options(install)] { download_game_data(root, ctx, endpoints, options); });
}

// Repair and import write the same part files and the same card as a running job: while one runs,
// their menu entries stay but do nothing.
bool GameDataFeature::start_repair(InstallContext& install) {
    return jobs.try_start([root = install.root, ctx = GameDataTask{jobs.task()},
                           endpoints = install.endpoints,
                           options = options(install)] { repair_game_data(root, ctx, endpoints, options); });
}

bool GameDataFeature::import_chosen(DesktopServices& desktop, InstallContext& install) {
    if (jobs.running() || !desktop.file_dialog) return false;
    auto chosen = desktop.file_dialog(IMPORT_DIALOG_TITLE, IMPORT_FILTER_NAME, IMPORT_EXTENSIONS, true);
    if (chosen.empty()) return false; // cancelled, or no dialog on this system
    const Task<GameDataState>& task = jobs.task();
    return jobs.try_start(
        [chosen = std::move(chosen), root = install.root, ctx = GameDataTask{task.record, task.repaint},
         options = options(install)]() mutable { import_game_data(std::move(chosen), root, ctx, options); });
}

bool GameDataFeature::refuse_without_folder(const InstallContext& install) const {
    if (!install.folder_missing) return false;
    jobs.publish([](GameDataState& s) { s.phase = GameDataPhase::failed(GAME_FOLDER_MISSING); });
    return true;
}

void GameDataFeature::apply_outcome(InstallContext& install) const {
    const std::optional<InstallOutcome> outcome =
        std::exchange(jobs.record().lock()->install_outcome, std::nullopt);
    if (!outcome) return;
    const bool installed = *outcome == InstallOutcome::Installed;
    if (install.config.game_data_installed == installed) return;
    install.config.game_data_installed = installed;
    install.save_config();
}

} // namespace launcher
