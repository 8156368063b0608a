#pragma once
// The main window's own state: the options menu, the app icon, and the passing notice above the
// main button with the link and folder openers it watches.
#include "platform/process.h"
#include "platform/result.h"
#include "ui_kit/textures.h"

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace launcher {

struct MainWindowState {
    static constexpr float NOTICE_SECONDS = 8.0f;
    static constexpr float CRASH_NOTICE_SECONDS = 30.0f; // the last run's crash, told once at start
    static constexpr float NOTICE_UNTIL_NEXT_START = std::numeric_limits<float>::infinity();
    struct Notice {
        std::string text;
        float until = 0.0f; // frame clock
    };
    struct WatchedOpener {
        platform::ChildProcess child;
        std::string what; // "Could not open the web page"
    };

    bool menu_open = false;
    std::optional<ui_kit::Texture> app_icon;
    std::optional<Notice> notice;
    std::vector<WatchedOpener> openers; // link and folder openers that have not ended yet
};

// A short line above the main button for a while (a link that did not open, a game that did not
// start); the newest one replaces the last.
void show_notice(MainWindowState& state, std::string text, float now,
                 float until = MainWindowState::NOTICE_SECONDS);
std::optional<std::string> current_notice(const MainWindowState& state, float now);
// A started link or folder opener is watched until it ends; a failure becomes the notice.
void watch_opener(MainWindowState& state, const Result<platform::ChildProcess>& opener,
                  const std::string& what, float now);
void check_openers(MainWindowState& state, float now);

} // namespace launcher
