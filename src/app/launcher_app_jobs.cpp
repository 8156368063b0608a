// The starts of the game-files jobs. Which of them may run together is the install's task group
// (core/install_context.h); a refused start leaves its reason there for the card.
#include "app/launcher_app.h"

namespace launcher {

namespace {

void game_data_started(LauncherApp& app) {
    // An earlier rebuild's failure is no longer the card's latest news.
    app.updates.rebuild.publish([](RebuildState& s) { s = {}; });
}

} // namespace

void LauncherApp::start_download() {
    if (refuse_without_game_folder()) return;
    if (game_data.start_download(install)) game_data_started(*this);
}

void LauncherApp::start_repair() {
    if (refuse_without_game_folder()) return;
    if (game_data.start_repair(install)) game_data_started(*this);
}

void LauncherApp::import_game_data_dialog() {
    if (refuse_without_game_folder()) return;
    if (game_data.import_chosen(context, install)) game_data_started(*this);
}

void LauncherApp::select_apk_and_rebuild() {
    if (refuse_without_game_folder()) return;
    updates.select_apk_and_rebuild(context, install);
}

bool LauncherApp::refuse_without_game_folder() {
    return game_data.refuse_without_folder(install);
}

} // namespace launcher
