#include "app/launcher_app.h"
#include "gamedata/download.h"
#include "gamedata/import.h"
#include "gamedata/repair.h"

namespace launcher {

void LauncherApp::start_download() {
    if (!game_folder_ready()) return;
    pause_requested->store(false);
    spawn_job([root = install_root, job = job, repaint = context.repaint, pause = pause_requested,
               endpoints = context.endpoints] { download_game_data(root, job, repaint, pause, endpoints); });
}

void LauncherApp::start_repair() {
    if (!game_folder_ready()) return;
    pause_requested->store(false);
    spawn_job([root = install_root, job = job, repaint = context.repaint, endpoints = context.endpoints] {
        repair_game_data(root, job, repaint, endpoints);
    });
}

void LauncherApp::import_game_data_dialog() {
    if (!game_folder_ready()) return;
    if (!context.file_dialog) return;
    auto chosen = context.file_dialog(IMPORT_DIALOG_TITLE, IMPORT_FILTER_NAME, IMPORT_EXTENSIONS, true);
    if (chosen.empty()) return; // cancelled, or no dialog on this system
    spawn_job(
        [chosen = std::move(chosen), root = install_root, job = job, repaint = context.repaint]() mutable {
            import_game_data(std::move(chosen), root, job, repaint);
        });
}

} // namespace launcher
