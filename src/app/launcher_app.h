#pragma once
// The application object, the shell: the desktop seam, the install it works on, the feature list,
// which modal window is open, and the frame; owned by the main thread.
#include "app/click.h"
#include "app/feature_list.h"
#include "app/main_window/main_card_model.h"
#include "app/main_window/main_window.h"
#include "core/desktop_services.h"
#include "core/feature_context.h"
#include "core/install_context.h"
#include "core/main_thread_queue.h"
#include "ui_kit/cached_frame.h"
#include "ui_kit/live_picture.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace launcher {

// The toolkit's clipboard (the desktop's, through the window layer).
void toolkit_clipboard(const std::string& text);

// What the entry point (or a test) hands to the application when it is built: the desktop's
// services (the real ones unless replaced) and where the install is.
struct AppContext : DesktopServices {
    AppContext();
    std::optional<std::filesystem::path> install_root; // located when absent
    // Where the game lives, from the executable; nothing when there is no game folder at all.
    std::function<std::optional<std::filesystem::path>()> locate_install_root;
    Endpoints endpoints = build_endpoints();
};

class LauncherApp {
  public:
    explicit LauncherApp(AppContext context);
    ~LauncherApp();
    LauncherApp(const LauncherApp&) = delete;
    LauncherApp& operator=(const LauncherApp&) = delete;

    // Draws one frame and runs its clicks; called by the event loop between NewFrame and Render.
    // Returns the clicks it ran (tests look at them).
    std::vector<Click> frame();
    // A wake while the window is minimised: queued main-thread work and the installed write-back,
    // no drawing.
    void rest();

    // Draws everything and returns the clicks of this frame, in the order they happened on screen.
    std::vector<Click> draw();
    // Runs one click after the frame, by the feature whose click it is.
    void perform(const Click& click);
    // The background video's picture while it shows: frames are composed around it.
    std::optional<ui_kit::LivePicture> live_picture() const;
    // Esc went down since the last frame, however short the tap.
    void press_escape() { escape_pressed_ = true; }
    // The launcher is closing (its close button, or the system ending it): what is still open is
    // saved and a download paused.
    void shut_down();

    // Seconds since start as the frame clock every animated widget takes.
    float frame_clock() const;
    // Pictures draw at one chosen instant of the frame clock.
    void fix_clock(std::optional<float> t) { fixed_clock_ = t; }

    template <Feature F> F& feature() { return std::get<F>(features_); }
    template <Feature F> const F& feature() const { return std::get<F>(features_); }
    InstallContext& install() { return install_; }
    MainWindowState& main_window() { return main_window_; }
    const MainWindowState& main_window() const { return main_window_; }

    // The modal window that is open, if any.
    template <ModalWindow F> bool overlay_open() const { return overlay_ == FEATURE_INDEX<F>; }
    bool any_overlay_open() const { return overlay_.has_value(); }
    void close_overlay() { overlay_.reset(); }
    // Shows F as it stands, without opening it (no sync starts): a picture of a state.
    template <ModalWindow F> void show_overlay() { overlay_ = FEATURE_INDEX<F>; }
    // The click of F's opener in the top bar.
    template <ModalWindow F> static Click opener_click() {
        return ShellClick{ShellAction::ToggleOverlay, static_cast<std::uint8_t>(FEATURE_INDEX<F>)};
    }

    // The passing notice above the main button, while it shows.
    std::optional<std::string> current_notice() const;
    // The text the main card shows for a refused start while the job that blocked it still runs.
    std::optional<std::string> card_notice() const;

  private:
    FeatureContext feature_context();
    // True when there is no game folder: the main card then shows why, and the caller must write
    // nothing and start no job.
    bool refuse_without_game_folder();
    void toggle_overlay(std::size_t which);
    void perform_shell(const ShellClick& click);
    void perform_click(const GameDataClick& click);
    void perform_click(const UpdatesClick& click);
    void perform_click(const LaunchClick& click);
    void perform_click(const SettingsClick& click);
    template <class C> void perform_click(const C& click);
    template <class Fn> void for_each_feature(Fn&& fn) {
        std::apply([&](auto&... f) { (fn(f), ...); }, features_);
    }

    AppContext context_;      // the desktop seam as the entry point gave it
    DesktopServices desktop_; // the same, with the openers watched for the notice
    InstallContext install_;
    SharedMainThreadQueue main_thread_; // drained at the start of every frame
    Features::Members features_;
    MainWindowState main_window_;
    std::optional<std::size_t> overlay_; // the open modal window, by its place in the list
    std::chrono::steady_clock::time_point start_time_;
    std::optional<float> fixed_clock_;
    bool escape_pressed_ = false;
};

} // namespace launcher
