#pragma once
// The application object: everything the GUI keeps between frames, owned by the main thread.
#include "app/main_actions.h"
#include "core/config.h"
#include "core/endpoints.h"
#include "core/job_state.h"
#include "core/jobs.h"
#include "core/main_thread_queue.h"
#include "platform/file_dialog.h"
#include "platform/process.h"
#include "processes/links.h"
#include "ui_kit/textures.h"
#include "video/video_frame.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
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
using TextureFreer = std::function<void(ui_kit::Texture& texture)>;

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

// What the entry point (or a test) hands to the application when it is built.
struct AppContext {
    std::optional<std::filesystem::path> install_root; // found from the executable when absent
    Endpoints endpoints = build_endpoints();
    Repaint repaint;
    TextureLoader load_texture;  // empty: no textures (headless runs)
    TextureWriter write_texture; // the video frame's texture; empty: none (headless runs)
    TextureFreer free_texture;   // empty: textures are left to the GL context's end
    WindowCommands window;
    FileDialog file_dialog = platform::open_file_dialog;
    // The system's browser and file manager; tests record instead of opening them.
    std::function<void(const std::string& url)> open_url = ::launcher::open_url;
    std::function<void(const std::filesystem::path& install_root)> open_save_folder =
        ::launcher::open_save_folder;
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

    // Writes the settings file; failures are ignored (the settings stay in memory).
    void save_config();

    // Seconds since start as the frame clock every animated widget takes.
    float frame_clock() const;

    // --- actions the window's controls run; each subsystem defines its own in its folder --------
    void start_release_feed();             // once, at construction
    void start_download();                 // DOWNLOAD / RESUME: clears pause_requested, spawns the job
    void start_repair();                   // "Repair Game Data"
    void import_game_data_dialog();        // import line and menu entry
    void launch_game();                    // START GAME and "Launch Game Now"
    void open_url(const std::string& url); // links of the side bar, top bar and cards
    void open_save_folder();               // "Open Save Folder"
    void select_apk_and_rebuild();         // APK card and "Update with New APK"
    void choose_background_video();        // "Change Video (.mp4)", "CHANGE VIDEO (.MP4)"
    void start_preset_sync();              // opening the gift-code window
    void start_calendar_sync();            // opening the calendar window

    // --- background video and settings window --------------------------------------------------
    void start_background_video();           // at construction: the first video of the list that exists
    void upload_video_frame();               // start of every frame: a new frame becomes the "mp4_bg" texture
    void use_static_art();                   // "STATIC ART"
    void reset_settings();                   // "RESET DEFAULTS"
    bool game_running();                     // a game this launcher started has not ended yet
    std::optional<VideoHandle> video;        // absent while the static art shows
    std::vector<platform::ChildWatch> games; // games started by this launcher, until they end

    // --- state kept between frames ---------------------------------------------------------------
    AppContext context;
    std::optional<ui_kit::Texture> hero_texture;
    std::optional<ui_kit::Texture> banner_texture;
    std::optional<ui_kit::Texture> app_icon_texture;
    std::optional<ui_kit::Texture> video_texture;

    std::filesystem::path install_root;
    LauncherConfig config;
    std::string calendar_search;
    std::string codes_category = "Diamond Cubes";
    std::string codes_search;
    std::chrono::steady_clock::time_point start_time;
    std::optional<float> fixed_clock; // pictures draw at one chosen instant of the frame clock

    SharedJobState job;
    PauseFlag pause_requested = make_pause_flag();
    SharedMainThreadQueue main_thread; // drained at the start of every frame

    std::uint64_t last_video_seq = 0;
    std::size_t settings_tab = 0;
    std::uint32_t calendar_week = 0;
    std::int32_t selected_preset_id = 7;
    std::uint32_t code_quantity = 1;
    bool menu_open = false;
    bool settings_open = false;
    bool calendar_open = false;
    bool jump_both_lanes = true;
    bool codes_open = false;
};

} // namespace launcher
