#pragma once
// The application object: the desktop seam, the install it works on, the features and which window
// is open; owned by the main thread.
#include "app/click.h"
#include "app/main_card_model.h"
#include "app/modals.h"
#include "core/desktop_services.h"
#include "core/install_context.h"
#include "core/main_thread_queue.h"
#include "gamedata/game_data_feature.h"
#include "platform/process.h"
#include "processes/game_launch_feature.h"
#include "settings/settings_window.h"
#include "ui_kit/cached_frame.h"
#include "ui_kit/textures.h"
#include "updates/updates_feature.h"
#include "video/video_feature.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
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

// The modal window that is open (app/modals.h lists them).
#define LAUNCHER_MODAL_VALUE(value, member, Feature) value,
enum class Overlay { None, LAUNCHER_MODALS(LAUNCHER_MODAL_VALUE) };
#undef LAUNCHER_MODAL_VALUE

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
    // Runs one click after the frame.
    void perform(const Click& click);
    // The background video's picture while it shows: frames are composed around it.
    std::optional<ui_kit::LivePicture> live_picture() const;

    // True when there is a game folder. Otherwise the main card shows why nothing can start and
    // the caller must write nothing and start no job.
    bool refuse_without_game_folder();

    // Seconds since start as the frame clock every animated widget takes.
    float frame_clock() const;

    // --- the game-files jobs; a refused start's reason stays in install.game_files for the card
    // (launcher_app_jobs.cpp) ----------------------------------------------------------------------
    void start_download();          // DOWNLOAD / RESUME
    void start_repair();            // "Repair Game Data", REPAIR GAME DATA
    void import_game_data_dialog(); // import line and menu entry
    void select_apk_and_rebuild();  // APK card and "Update with New APK"

    // --- the desktop's own actions ---------------------------------------------------------------
    void launch_game();                    // START GAME and "Launch Game Now": a job
    void open_url(const std::string& url); // links of the side bar, top bar and cards
    void open_save_folder();               // "Open Save Folder"

    // A started link or folder opener is watched until it ends; a failure becomes the notice.
    void watch_opener(const Result<platform::ChildProcess>& opener, const std::string& what);
    void check_openers();
    // A short line above the main button for a while (a link that did not open, a game that did not
    // start); the newest one replaces the last.
    void show_notice(std::string text);
    std::optional<std::string> current_notice() const;

    // Every way the settings window closes saves the settings, as its close button does.
    void close_settings();
    // The launcher is closing: what is still open is saved.
    void shut_down();

    // --- settings window ------------------------------------------------------------------------
    void reset_settings(); // "RESET DEFAULTS"
    struct Opener {
        platform::ChildProcess child;
        std::string what; // "Could not open the web page"
    };
    std::vector<Opener> openers; // link and folder openers that have not ended yet
    static constexpr float NOTICE_SECONDS = 8.0f;
    static constexpr float CRASH_NOTICE_SECONDS = 30.0f; // the last run's crash, told once at start
    static constexpr float NOTICE_UNTIL_NEXT_START = std::numeric_limits<float>::infinity();
    struct Notice {
        std::string text;
        float until = 0.0f; // frame clock
    };
    std::optional<Notice> notice;

    // --- state kept between frames ---------------------------------------------------------------
    AppContext context; // the desktop seam
    InstallContext install;
    std::optional<ui_kit::Texture> hero_texture;
    std::optional<ui_kit::Texture> banner_texture;
    std::optional<ui_kit::Texture> app_icon_texture;

    std::chrono::steady_clock::time_point start_time;
    std::optional<float> fixed_clock;  // pictures draw at one chosen instant of the frame clock
    SharedMainThreadQueue main_thread; // drained at the start of every frame

    // The features: game data, updates, background video, game launch, settings and the modal windows
    // (calendar, gift codes).
    GameDataFeature game_data;
    UpdatesFeature updates;
    VideoFeature video;
    GameLaunchFeature game_launch;
    SettingsFeature settings;
#define LAUNCHER_MODAL_MEMBER(value, member, Feature) Feature member;
    LAUNCHER_MODALS(LAUNCHER_MODAL_MEMBER)
#undef LAUNCHER_MODAL_MEMBER

    // Calls fn(value, feature) for each modal window, in the order of the list.
    template <class Fn> void for_each_modal(Fn&& fn) {
#define LAUNCHER_MODAL_VISIT(value, member, Feature) fn(Overlay::value, member);
        LAUNCHER_MODALS(LAUNCHER_MODAL_VISIT)
#undef LAUNCHER_MODAL_VISIT
    }

    Overlay overlay = Overlay::None;
    bool menu_open = false;
    bool settings_open = false; // the settings window, drawn inside the main window (beside an overlay)
    std::optional<std::string> settings_notice; // why REPAIR GAME DATA did not start
    bool escape_pressed = false;                // Esc went down since the last frame, however short the tap
};

} // namespace launcher
