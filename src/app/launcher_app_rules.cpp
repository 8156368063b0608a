// The rules between the features' jobs that the app still keeps: a rebuild and a game-data job never
// run at once (both end in the game's files on disk), and the card says why when it refuses one;
// nothing starts or is written without a game folder.
#include "app/launcher_app.h"

namespace launcher {

bool LauncherApp::refuse_without_game_folder() {
    return feature<GameDataFeature>().refuse_without_folder(install_);
}

void LauncherApp::perform_click(const GameDataClick& click) {
    GameDataFeature& game_data = feature<GameDataFeature>();
    UpdatesFeature& updates = feature<UpdatesFeature>();
    if (click == GameDataClick::Pause) {
        game_data.pause();
        return;
    }
    if (refuse_without_game_folder()) return;
    // Refused before the dialog, so nobody picks files that are then not used.
    if (click == GameDataClick::Import && game_data.jobs.running()) return;
    if (updates.rebuild.running()) {
        card_refusal_ = CardRefusal{CardBlocker::Rebuild, GAME_DATA_WAITS_TEXT};
        return;
    }
    FeatureContext ctx = feature_context();
    if (!game_data.perform(click, ctx)) return;
    card_refusal_.reset();
    // An earlier rebuild's failure is no longer the card's latest news.
    updates.rebuild.publish([](RebuildState& s) { s = {}; });
}

void LauncherApp::perform_click(const UpdatesClick& click) {
    FeatureContext ctx = feature_context();
    if (click == UpdatesClick::ChooseApk) {
        if (refuse_without_game_folder()) return;
        if (feature<GameDataFeature>().busy()) {
            card_refusal_ = CardRefusal{CardBlocker::GameData, REBUILD_WAITS_TEXT};
            return;
        }
    }
    if (feature<UpdatesFeature>().perform(click, ctx)) card_refusal_.reset();
}

void LauncherApp::perform_click(const LaunchClick& click) {
    GameLaunchFeature& launch = feature<GameLaunchFeature>();
    if (refuse_without_game_folder() || launch.running()) return;
    if (main_window_.notice && main_window_.notice->until == MainWindowState::NOTICE_UNTIL_NEXT_START)
        main_window_.notice.reset();
    FeatureContext ctx = feature_context();
    launch.perform(click, ctx);
}

void LauncherApp::perform_click(const SettingsClick& click) {
    SettingsFeature& settings = feature<SettingsFeature>();
    FeatureContext ctx = feature_context();
    if (click != SettingsClick::RepairGameData) {
        settings.perform(click, ctx);
        return;
    }
    // A repair that cannot start now says why in the window, which stays open.
    if (feature<GameDataFeature>().jobs.running()) {
        settings.notice = REPAIR_WAITS_TEXT;
    } else if (feature<UpdatesFeature>().rebuild.running()) {
        settings.notice = GAME_DATA_WAITS_TEXT;
    } else {
        settings.close();
        perform_click(GameDataClick::Repair);
    }
}

std::optional<std::string> LauncherApp::card_notice() const {
    if (!card_refusal_) return std::nullopt;
    const bool holds = card_refusal_->by == CardBlocker::GameData
                           ? feature<GameDataFeature>().busy()
                           : feature<UpdatesFeature>().rebuild.running();
    if (!holds) return std::nullopt;
    return card_refusal_->text;
}

// After the frame: a game-data job's outcome into the settings, a stale refusal dropped, a finished
// START GAME's failure as the notice, and the openers that ended.
void LauncherApp::after_frame() {
    feature<GameDataFeature>().apply_outcome(install_);
    if (card_refusal_ && !card_notice()) card_refusal_.reset();
    // A game that cannot start says so until the next try: the reason (a folder name) stays.
    if (auto failure = feature<GameLaunchFeature>().take_finished())
        show_notice(main_window_, std::move(*failure), frame_clock(),
                    MainWindowState::NOTICE_UNTIL_NEXT_START);
    check_openers(main_window_, frame_clock());
}

} // namespace launcher
