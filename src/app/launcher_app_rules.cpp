// The rules between the features that the app still keeps: nothing starts or is written without a
// game folder, a started game-data job clears an earlier rebuild's failure from the card, and the
// settings window's REPAIR GAME DATA says there why the game data refuses it. Which jobs may run
// together is the install's game-files task group (core/install_context.h).
#include "app/launcher_app.h"

namespace launcher {

bool LauncherApp::refuse_without_game_folder() {
    return feature<GameDataFeature>().refuse_without_folder(install_);
}

void LauncherApp::perform_click(const GameDataClick& click) {
    GameDataFeature& game_data = feature<GameDataFeature>();
    if (click != GameDataClick::Pause && refuse_without_game_folder()) return;
    FeatureContext ctx = feature_context();
    if (!game_data.perform(click, ctx)) return;
    // An earlier rebuild's failure is no longer the card's latest news.
    feature<UpdatesFeature>().rebuild.publish([](RebuildState& s) { s = {}; });
}

void LauncherApp::perform_click(const UpdatesClick& click) {
    if (click == UpdatesClick::ChooseApk && refuse_without_game_folder()) return;
    FeatureContext ctx = feature_context();
    feature<UpdatesFeature>().perform(click, ctx);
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
    if (auto refused = feature<GameDataFeature>().jobs.check_start()) {
        settings.notice = refused->reason();
    } else {
        settings.close();
        perform_click(GameDataClick::Repair);
    }
}

std::optional<std::string> LauncherApp::card_notice() const {
    return install_.game_files->standing_refusal();
}

} // namespace launcher
