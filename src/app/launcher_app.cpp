/*
 * Builds the launcher's shared state, starts its features on it and takes them down again. The
 * constructor goes from fonts to install folder to settings, then wraps the desktop openers, and
 * only then runs each feature's set_up, because feature_context() hands out the members filled
 * before. Notices are stamped and read with the same frame_clock(). shut_down() only closes the
 * settings and pauses the game data; tear-down is left to the destructor.
 */
#include "app/launcher_app.h"

#include "core/embedded_assets.h"
#include "core/launcher_log.h"
#include "core/startup.h"
#include "platform/file_dialog.h"
#include "platform/files.h"
#include "processes/links.h"
#include "settings/settings_options.h"
#include "ui_kit/fonts.h"

#include <imgui.h>

namespace launcher {

AppContext::AppContext() {
    // The leading :: reaches the free function, whose name the member hides inside this
    // constructor.
    locate_install_root = ::launcher::locate_install_root;
    file_dialog = platform::open_file_dialog;
    open_url = ::launcher::open_url;
    open_save_folder = ::launcher::open_save_folder;
    open_log_folder = ::launcher::open_log_folder;
    set_clipboard = toolkit_clipboard;
}

void toolkit_clipboard(const std::string& text) {
    // Needs a current ImGui context, and copies only up to the first null character in the text.
    ImGui::SetClipboardText(text.c_str());
}

LauncherApp::LauncherApp(AppContext ctx) : context_(std::move(ctx)) {
    // An atlas already built at this display scale is used as it is; otherwise the fonts are built
    // here, on the calling thread.
    if (!ui_kit::fonts_built(*ImGui::GetIO().Fonts, context_.display_scale))
        ui_kit::build_fonts(*ImGui::GetIO().Fonts, context_.display_scale);
    // A root given by the caller wins; the search runs only without one.
    if (!context_.install_root && context_.locate_install_root)
        context_.install_root = context_.locate_install_root();
    // Taken from the optional, because the next line gives root a value even when no folder was
    // found. The flag also skips the crash notice below.
    install_.folder_missing = !context_.install_root;
    install_.root = context_.install_root.value_or(platform::path_from_utf8(BUILTIN_ROOT));
    install_.endpoints = context_.endpoints;
    LoadedConfig loaded = load_config_file(install_.root);
    install_.config = loaded.config;
    install_.config_unreadable = loaded.unreadable;
    clamp_to_offered(install_.config);
    // The background-video default and the installed marker adjust the settings in memory only.
    apply_startup_adjustments(install_.config, install_.root);
    main_thread_ = std::make_shared<MainThreadQueue>(context_.repaint);
    // Every feature opens links and folders through these, so a failed one becomes the notice.
    desktop_ = context_;
    // The wrappers call the functions in context_, not those in desktop_, which would lead back
    // into themselves. They capture this, so they hold only while the app stays at its address.
    desktop_.open_url = [this](const std::string& url) {
        Result<platform::ChildProcess> opener =
            context_.open_url ? context_.open_url(url) : fail<platform::ChildProcess>("no browser");
        // With no opener set, the caller gets the "no browser" failure but no notice is shown.
        if (context_.open_url)
            watch_opener(main_window_, opener, "Could not open the web page", frame_clock());
        return opener;
    };
    desktop_.open_save_folder = [this](const std::filesystem::path& root) {
        Result<platform::ChildProcess> opener = context_.open_save_folder
                                                    ? context_.open_save_folder(root)
                                                    : fail<platform::ChildProcess>("no file manager");
        if (context_.open_save_folder)
            watch_opener(main_window_, opener, "Could not open the save folder", frame_clock());
        return opener;
    };
    desktop_.open_log_folder = [this](const std::filesystem::path& root) {
        Result<platform::ChildProcess> opener = context_.open_log_folder
                                                    ? context_.open_log_folder(root)
                                                    : fail<platform::ChildProcess>("no file manager");
        if (context_.open_log_folder)
            watch_opener(main_window_, opener, "Could not open the log folder", frame_clock());
        return opener;
    };
    if (context_.load_texture)
        main_window_.app_icon = context_.load_texture("app_icon", assets::app_icon_png(), {});
    // Set before the features start, since a link opened from a set_up would already read
    // frame_clock().
    start_time_ = std::chrono::steady_clock::now();
    FeatureContext features = feature_context();
    for_each_feature([&](auto& f) { f.set_up(features); });
    // A game that cannot start says so until the next try: the reason (a folder name) stays.
    feature<GameLaunchFeature>().report_failure = [this](std::string reason) {
        show_notice(main_window_, std::move(reason), frame_clock(), MainWindowState::NOTICE_UNTIL_NEXT_START);
    };
    // The last run's crash, told once at start.
    if (!install_.folder_missing)
        if (auto crash = take_crash_notice(install_.root))
            show_notice(main_window_, std::move(*crash), frame_clock(),
                        MainWindowState::CRASH_NOTICE_SECONDS);
}

LauncherApp::~LauncherApp() {
    FeatureContext features = feature_context();
    for_each_feature([&]<class F>(F& f) {
        // Checked at compile time for each feature, so one without a tear_down needs no empty
        // method.
        if constexpr (requires { f.tear_down(features); }) f.tear_down(features);
    });
    if (context_.release_texture && main_window_.app_icon) context_.release_texture(*main_window_.app_icon);
}

FeatureContext LauncherApp::feature_context() {
    // Call it only once main_thread_ and desktop_ are filled, as the constructor does.
    return FeatureContext{context_.repaint, main_thread_, install_, desktop_};
}

void LauncherApp::shut_down() {
    feature<SettingsFeature>().close();
    feature<GameDataFeature>().pause_for_exit();
}

float LauncherApp::frame_clock() const {
    // A fixed clock, when set, replaces the running time, so notices then age only as that value
    // changes. Otherwise this is seconds since start_time_, 2.5 after two and a half seconds, from
    // a steady clock that changes to the system time do not move.
    if (fixed_clock_) return *fixed_clock_;
    return std::chrono::duration<float>(std::chrono::steady_clock::now() - start_time_).count();
}

std::optional<std::string> LauncherApp::current_notice() const {
    return ::launcher::current_notice(main_window_, frame_clock());
}

} // namespace launcher
