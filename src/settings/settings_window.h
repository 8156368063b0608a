#pragma once
// The settings window: three tabs over the game's graphics, audio and launcher settings. Its
// controls edit the settings in memory as they are used; what needs the application (saving,
// repair, the video) comes back as clicks.
#include "core/config.h"
#include "ui_kit/frame_view.h"
#include "ui_kit/paint.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace launcher {

enum class SettingsClick : std::uint8_t {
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

// The settings window as a feature: its open tab. Its controls edit `config` as they are used (the
// settings stay in memory until SAVE & APPLY); its buttons go to the sink.
struct SettingsFeature {
    std::size_t tab = 0;

    void draw(const FrameView& frame, LauncherConfig& config, const SettingsWindowView& view,
              const ClickSink<SettingsClick>& clicks);
};

} // namespace launcher
