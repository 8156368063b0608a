// The app's rules between its features' jobs: a rebuild and a game-data job never run at once (both
// end in the game's files on disk), and the card says why when it refuses one.
#include "app/launcher_app.h"

namespace launcher {

namespace {

bool rebuild_in_the_way(LauncherApp& app) {
    if (!app.updates.rebuild.running()) return false;
    app.card_refusal = CardRefusal{CardBlocker::Rebuild, GAME_DATA_WAITS_TEXT};
    return true;
}

void game_data_started(LauncherApp& app) {
    app.card_refusal.reset();
    // An earlier rebuild's failure is no longer the card's latest news.
    app.updates.rebuild.publish([](RebuildState& s) { s = {}; });
}

} // namespace

void LauncherApp::start_download() {
    if (refuse_without_game_folder() || rebuild_in_the_way(*this)) return;
    if (game_data.start_download(install)) game_data_started(*this);
}

void LauncherApp::start_repair() {
    if (refuse_without_game_folder() || rebuild_in_the_way(*this)) return;
    if (game_data.start_repair(install)) game_data_started(*this);
}

// Refused before the dialog, so nobody picks files that are then not used.
void LauncherApp::import_game_data_dialog() {
    if (refuse_without_game_folder() || game_data.jobs.running() || rebuild_in_the_way(*this)) return;
    if (game_data.import_chosen(context, install)) game_data_started(*this);
}

void LauncherApp::select_apk_and_rebuild() {
    if (refuse_without_game_folder()) return;
    if (game_data.busy()) {
        card_refusal = CardRefusal{CardBlocker::GameData, REBUILD_WAITS_TEXT};
        return;
    }
    if (updates.select_apk_and_rebuild(context, install)) card_refusal.reset();
}

std::optional<std::string> LauncherApp::card_notice() const {
    if (!card_refusal) return std::nullopt;
    const bool holds =
        card_refusal->by == CardBlocker::GameData ? game_data.busy() : updates.rebuild.running();
    if (!holds) return std::nullopt;
    return card_refusal->text;
}

void LauncherApp::apply_job_outcomes() {
    game_data.apply_outcome(install);
    if (card_refusal && !card_notice()) card_refusal.reset();
    take_launched_game();
    check_openers();
}

bool LauncherApp::refuse_without_game_folder() {
    return game_data.refuse_without_folder(install);
}

} // namespace launcher
