#pragma once
// The settings window: three tabs over the game's graphics, audio and launcher settings. Its
// controls edit the settings in memory as they are used; what needs the application (saving,
// repair, the video) comes back as clicks.
#include "core/config.h"
#include "core/feature_context.h"
#include "core/feature_parts.h"
#include "ui_kit/frame_view.h"
#include "ui_kit/paint.h"
#include "video/video_click.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace launcher {

enum class SettingsClick : std::uint8_t {
    Toggle,         // win_set: opens it, or closes it as SAVE & APPLY does
    SaveAndClose,   // set_close, SAVE & APPLY
    ResetDefaults,  // RESET DEFAULTS
    RepairGameData, // REPAIR GAME DATA: closes the window and repairs, or says why it cannot
    ChangeVideo,    // CHANGE VIDEO (.MP4)
    UseStaticArt,   // STATIC ART
    OpenLogFolder,  // OPEN LOG FOLDER
};

// What the window shows besides the settings themselves.
struct SettingsWindowView {
    std::string install_root;          // the paths tab's game directory
    bool video_playing = false;        // STATIC ART is offered only then
    float time = 0.0f;                 // frame clock
    std::optional<std::string> notice; // why REPAIR GAME DATA did not start, under its button
    std::string log_folder;            // shown beside the launcher's version, with its opener
};

// Draws the window over `panel` (the central panel's rectangle) inside the current window, after
// everything it covers; `tab` (0..2) is the open tab, changed by the tab buttons. The backdrop
// takes no input, the window's own rectangle does: nothing beneath it reacts to the pointer.
std::vector<SettingsClick> settings_window(ui_kit::Rect panel, LauncherConfig& config, std::size_t& tab,
                                           const SettingsWindowView& view);

// The settings window as a feature: whether it is open, its tab and why a repair did not start. Its
// controls edit the settings in memory as they are used (they stay there until SAVE & APPLY); its
// buttons go to the sink, the video's as the video's clicks. Every way it closes saves.
struct SettingsFeature {
    using Click = SettingsClick;
    using Emits = std::variant<SettingsClick, VideoClick>;

    bool open = false; // drawn inside the main window, and may stand beside an overlay
    std::size_t tab = 0;
    std::optional<std::string> notice; // why REPAIR GAME DATA did not start
    InstallContext* install = nullptr;

    void set_up(FeatureContext& ctx) { install = &ctx.install; }
    // RepairGameData is the app's: it asks the game data first.
    void perform(SettingsClick click, FeatureContext& ctx);
    std::vector<MenuEntry<SettingsClick>> menu_entries() const { return {}; }
    void close();

    void draw_window(const FrameView& frame, const SettingsWindowView& view, const ClickSink<Emits>& clicks);
};

} // namespace launcher
