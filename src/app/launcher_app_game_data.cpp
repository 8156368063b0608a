#include "app/launcher_app.h"
#include "gamedata/download.h"
#include "gamedata/import.h"
#include "gamedata/repair.h"

namespace launcher {

void LauncherApp::start_download() {
    pause_requested->store(false);
    spawn_job([root = install_root, ctx = JobContext{job, context.repaint, pause_requested},
               endpoints = context.endpoints] { download_game_data(root, ctx, endpoints); });
}

void LauncherApp::start_repair() {
    pause_requested->store(false);
    spawn_job([root = install_root, ctx = JobContext{job, context.repaint, {}},
               endpoints = context.endpoints] { repair_game_data(root, ctx, endpoints); });
}

void LauncherApp::import_game_data_dialog() {
    if (!context.file_dialog) return;
    auto chosen = context.file_dialog(IMPORT_DIALOG_TITLE, IMPORT_FILTER_NAME, IMPORT_EXTENSIONS, true);
    if (chosen.empty()) return; // cancelled, or no dialog on this system
    spawn_job([chosen = std::move(chosen), root = install_root,
               ctx = JobContext{job, context.repaint, {}}]() mutable {
        import_game_data(std::move(chosen), root, ctx);
    });
}

} // namespace launcher
