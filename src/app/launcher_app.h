#pragma once
// The application object: everything the GUI keeps between frames, owned by the main thread.
#include "app/main_actions.h"
#include "app/main_card_view.h"
#include "calendar/banner_art_gui.h"
#include "calendar/calendar_sync.h"
#include "calendar/calendar_window.h"
#include "codes/catalog.h"
#include "codes/codes_window.h"
#include "core/config.h"
#include "core/endpoints.h"
#include "core/job_state.h"
#include "core/main_thread_queue.h"
#include "core/task.h"
#include "gamedata/options.h"
#include "platform/file_dialog.h"
#include "platform/process.h"
#include "processes/game_launch.h"
#include "processes/links.h"
#include "ui_kit/textures.h"
#include "updates/apk_rebuild.h"
#include "updates/release_feed.h"
#include "video/video_frame.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace launcher {

using TextureLoader = std::function<std::optional<ui_kit::Texture>(const std::string& name,
                                                                   std::span<const std::uint8_t> bytes)>;
// Creates `texture` from RGBA pixels or replaces its whole image in place (ui_kit::write_rgba_texture).
using TextureWriter = std::function<bool(std::optional<ui_kit::Texture>& texture, const std::uint8_t* rgba,
                                         int width, int height)>;

// What the native window offers the frame function.
struct WindowCommands {
    std::function<void()> close;
    std::function<void()> minimise;
    std::function<void()> start_move; // begin a system move of the window (title-bar drag)
};

// The native file-open dialog; tests answer it instead of showing one.
using FileDialog = std::function<std::vector<std::filesystem::path>(
    const std::string& title, const std::string& filter_name, const std::vector<std::string>& extensions,
    bool multi_select)>;

// The toolkit's clipboard (the desktop's, through the window layer).
void toolkit_clipboard(const std::string& text);

// What the entry point (or a test) hands to the application when it is built.
struct AppContext {
    std::optional<std::filesystem::path> install_root; // located when absent
    // Where the game lives, from the executable; nothing when there is no game folder at all.
    std::function<std::optional<std::filesystem::path>()> locate_install_root =
        ::launcher::locate_install_root;
    Endpoints endpoints = build_endpoints();
    Repaint repaint;
    TextureLoader load_texture; // empty: no textures (headless runs)
    // Decoded images (banner art) become textures through these; empty: none (headless runs).
    ImageUploader upload_image;
    TextureReleaser release_texture;
    TextureWriter write_texture; // the video frame's texture; empty: none (headless runs)
    WindowCommands window;
    FileDialog file_dialog = platform::open_file_dialog;
    // The system's browser and file manager: the opener started, or why not. Tests record instead.
    std::function<Result<platform::ChildProcess>(const std::string& url)> open_url = ::launcher::open_url;
    std::function<Result<platform::ChildProcess>(const std::filesystem::path& install_root)>
        open_save_folder = ::launcher::open_save_folder;
    std::function<void(const std::string& text)> set_clipboard = toolkit_clipboard;
};

class LauncherApp {
  public:
    explicit LauncherApp(AppContext context);
    ~LauncherApp();
    LauncherApp(const LauncherApp&) = delete;
    LauncherApp& operator=(const LauncherApp&) = delete;

    // Draws one frame and runs its clicks; called by the event loop between NewFrame and Render.
    // Returns the main window's clicks it ran (tests look at them).
    std::vector<MainClick> frame();
    // A wake while the window is minimised: queued main-thread work and the installed write-back,
    // no drawing.
    void rest();

    // Writes the settings file; failures are ignored (the settings stay in memory). A file that could
    // not be read at start is first kept as launcher_config.json.bad.
    void save_config();

    // True when there is a game folder. Otherwise the main card shows why nothing can start and
    // the caller must write nothing and start no job.
    bool game_folder_ready();

    // Seconds since start as the frame clock every animated widget takes.
    float frame_clock() const;

    // --- actions the window's controls run; each subsystem defines its own in its folder --------
    void start_release_feed();             // once, at construction
    void start_download();                 // DOWNLOAD / RESUME
    void start_repair();                   // "Repair Game Data"
    void import_game_data_dialog();        // import line and menu entry
    void launch_game();                    // START GAME and "Launch Game Now": a job
    void open_url(const std::string& url); // links of the side bar, top bar and cards
    void open_save_folder();               // "Open Save Folder"
    void select_apk_and_rebuild();         // APK card and "Update with New APK"
    void choose_background_video();        // "Change Video (.mp4)", "CHANGE VIDEO (.MP4)"
    void start_preset_sync();              // opening the gift-code window
    void start_calendar_sync();            // opening the calendar window, its SYNC chip
    void set_up_banner_art();              // at construction

    // After the frame: a finished START GAME's game joins `games`, its failure becomes the notice.
    void take_launched_game();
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

    // A download, repair or import runs, or a download stands paused half-way: no rebuild now.
    bool game_data_busy() const;
    // Starts a game-data job in its slot unless a rebuild runs (the card then says why).
    void start_game_data_job(std::function<void()> body);
    // The text the main card shows for a refused start while the job that blocked it still runs.
    std::optional<std::string> card_notice() const;
    // After the frame: a game-data job's outcome into the settings, a stale refusal dropped.
    void apply_job_outcomes();
    // The product's game-data options: the settings' live speed limit, and an extraction about to
    // remove the installed marker first has this thread record game_data_installed false.
    GameDataOptions game_data_options();

    // The gift-code window's quick grants and buttons; its clicks after the frame.
    void start_code_request(CodeRequest request);
    void perform_codes_click(const CodesClick& click);
    // The calendar window's chips and buttons, after the frame.
    void perform_calendar_click(const CalendarClick& click);

    // --- background video and settings window --------------------------------------------------
    void start_background_video();    // at construction: the first video of the list that exists
    void upload_video_frame();        // start of every frame: a new frame becomes the "mp4_bg" texture
    void use_static_art();            // "STATIC ART"
    void reset_settings();            // "RESET DEFAULTS"
    bool game_running();              // a game this launcher started has not ended yet
    std::optional<VideoHandle> video; // absent while the static art shows
    std::vector<platform::ChildProcess> games; // games started by this launcher, until they end
    struct Opener {
        platform::ChildProcess child;
        std::string what; // "Could not open the web page"
    };
    std::vector<Opener> openers; // link and folder openers that have not ended yet
    static constexpr float NOTICE_SECONDS = 8.0f;
    struct Notice {
        std::string text;
        float until = 0.0f; // frame clock
    };
    std::optional<Notice> notice;
    std::optional<std::string> settings_notice; // why REPAIR GAME DATA did not start

    // --- state kept between frames ---------------------------------------------------------------
    AppContext context;
    std::optional<ui_kit::Texture> hero_texture;
    std::optional<ui_kit::Texture> banner_texture;
    std::optional<ui_kit::Texture> app_icon_texture;
    std::optional<ui_kit::Texture> video_texture;

    std::filesystem::path install_root;
    bool game_folder_missing = false; // install_root is then only the built-in name: never written
    LauncherConfig config;
    bool config_unreadable = false; // the file at start could not be read and is not kept aside yet
    std::chrono::steady_clock::time_point start_time;
    std::optional<float> fixed_clock; // pictures draw at one chosen instant of the frame clock

    TaskSlot<JobState> game_data; // download (its stop flag pauses it), import, repair
    TaskSlot<RebuildState> rebuild;
    TaskSlot<ReleaseFeedState> release_feed;
    TaskSlot<GameLaunchState> game_launch;   // START GAME while it waits for the bridge
    std::optional<CardRefusal> card_refusal; // why the card refused the last start
    // The settings' speed limit as the running game-data job reads it; set from `config` every frame.
    SpeedLimit download_limit = make_speed_limit();
    SharedMainThreadQueue main_thread; // drained at the start of every frame

    SharedCalendarSync calendar_sync;
    CalendarSlots calendar_slots;
    CalendarWindowState calendar; // search, shown week, lanes
    BannerArtCache banner_art;

    std::uint64_t last_video_seq = 0;
    std::size_t settings_tab = 0;
    SharedCodeCatalog codes;
    CodeSlots code_slots;
    CodesWindowState codes_view; // category, search, selected preset, batch quantity
    bool menu_open = false;
    bool escape_pressed = false; // Esc went down since the last frame, however short the tap
    bool settings_open = false;
    bool calendar_open = false;
    bool codes_open = false;
};

} // namespace launcher
