// What each click does: the main window's own here, every other by the feature whose click it is.
#include "app/launcher_app.h"

#include <type_traits>
#include <variant>

namespace launcher {

namespace {

void run(const std::function<void()>& command) {
    if (command) command();
}

} // namespace

// Opening an overlay closes the settings and whichever overlay was open. Both tools work on the
// save through the bridge server in the game folder.
void LauncherApp::toggle_overlay(std::size_t which) {
    if (overlay_ == which) {
        overlay_.reset();
        return;
    }
    if (refuse_without_game_folder()) return;
    overlay_ = which;
    feature<SettingsFeature>().close();
    FeatureContext ctx = feature_context();
    std::size_t index = 0;
    for_each_feature([&]<class F>(F& f) {
        if constexpr (ModalWindow<F>) {
            if (index == which) f.open(ctx);
        }
        ++index;
    });
}

void LauncherApp::perform_shell(const ShellClick& click) {
    const Endpoints& links = install_.endpoints;
    switch (click.action) {
    case ShellAction::OpenInvite:
        (void)desktop_.open_url(links.invite_url);
        break;
    case ShellAction::OpenWebsite:
        (void)desktop_.open_url(links.website_base);
        break;
    case ShellAction::ToggleOffline:
        // Only the game sees the flag, at its next launch.
        install_.config.offline_mode = !install_.config.offline_mode;
        install_.save_config();
        break;
    case ShellAction::CloseWindow:
        shut_down();
        run(context_.window.close);
        break;
    case ShellAction::MinimiseWindow:
        run(context_.window.minimise);
        break;
    case ShellAction::StartWindowMove:
        run(context_.window.start_move);
        break;
    case ShellAction::OpenCloudSaves:
        (void)desktop_.open_url(links.cloud_saves_url);
        break;
    case ShellAction::ToggleMenu:
        main_window_.menu_open = !main_window_.menu_open;
        break;
    case ShellAction::CloseMenu:
        main_window_.menu_open = false;
        break;
    case ShellAction::OpenSaveFolder:
        if (!refuse_without_game_folder()) (void)desktop_.open_save_folder(install_.root);
        break;
    case ShellAction::ToggleOverlay:
        toggle_overlay(click.overlay);
        break;
    }
}

// A click of a feature without a rule of the app's: its own perform; a modal window's click that
// closes it leaves none open.
template <class C> void LauncherApp::perform_click(const C& click) {
    FeatureContext ctx = feature_context();
    std::size_t index = 0;
    for_each_feature([&]<class F>(F& f) {
        if constexpr (std::is_same_v<typename F::Click, C>) {
            if constexpr (ModalWindow<F>) {
                if (!f.perform(click, ctx) && overlay_ == index) overlay_.reset();
            } else {
                f.perform(click, ctx);
            }
        }
        ++index;
    });
}

void LauncherApp::perform(const Click& click) {
    std::visit(
        [this](const auto& c) {
            if constexpr (std::is_same_v<std::decay_t<decltype(c)>, ShellClick>) {
                perform_shell(c);
            } else {
                perform_click(c);
            }
        },
        click);
}

} // namespace launcher
