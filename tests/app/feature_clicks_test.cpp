// Each feature's click, run through the app after a frame, reaches that feature.
#include "gamedata/import.h"
#include "support/game_data_fixture.h"
#include "support/gui_harness.h"
#include "updates/apk_rebuild.h"
#include "video/background_video.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace launcher {
namespace {

using testing::GuiHarness;

TEST(FeatureClicks, EachFeaturePerformsItsOwnClick) {
    struct Case {
        const char* feature;
        Click click;
        std::function<bool(GuiHarness&)> reached;
    };
    const auto asked_for = [](const char* title) {
        return [title](GuiHarness& g) {
            return g.window_calls().dialog_titles == std::vector<std::string>{title};
        };
    };
    const Case cases[] = {
        {"game data", GameDataClick::Import, asked_for(IMPORT_DIALOG_TITLE)},
        {"updates", UpdatesClick::ChooseApk, asked_for(APK_DIALOG_TITLE)},
        {"updates' link", UpdatesClick::OpenDownloadPage,
         [](GuiHarness& g) {
             return g.window_calls().opened ==
                    std::vector<std::string>{g.app().install().endpoints.website_base + "/download/"};
         }},
        {"video", VideoClick::ChangeVideo, asked_for(VIDEO_DIALOG_TITLE)},
        // Nothing listens for the bridge and there is no runtime: the start fails and says so.
        {"game launch", LaunchClick::StartGame,
         [](GuiHarness& g) {
             return testing::eventually([&] {
                 g.frame();
                 const auto notice = g.app().current_notice();
                 return notice && notice->starts_with("Could not start the game");
             });
         }},
        {"settings", SettingsClick::Toggle,
         [](GuiHarness& g) { return g.app().feature<SettingsFeature>().open; }},
        {"gift codes", LauncherApp::opener_click<CodesFeature>(),
         [](GuiHarness& g) { return g.app().overlay_open<CodesFeature>(); }},
        {"gift codes' own", CodesClick{CodesAction::Copy, {}, "MXL-1"},
         [](GuiHarness& g) { return g.window_calls().clipboard == std::vector<std::string>{"MXL-1"}; }},
        {"calendar", LauncherApp::opener_click<CalendarFeature>(),
         [](GuiHarness& g) { return g.app().overlay_open<CalendarFeature>(); }},
        {"shell", ShellClick{ShellAction::ToggleMenu},
         [](GuiHarness& g) { return g.app().main_window().menu_open; }},
    };
    for (const Case& c : cases) {
        GuiHarness gui;
        gui.frame();
        gui.app().perform(c.click);
        EXPECT_TRUE(c.reached(gui)) << c.feature;
    }
}

// A modal window's own click that closes it leaves no overlay open; the others keep it.
TEST(FeatureClicks, AModalWindowsCloseClickClosesIt) {
    GuiHarness gui;
    gui.frame();
    gui.app().perform(LauncherApp::opener_click<CalendarFeature>());
    gui.app().perform(CalendarClick{CalendarAction::Sync});
    EXPECT_TRUE(gui.app().overlay_open<CalendarFeature>());
    gui.app().perform(CalendarClick{CalendarAction::Close});
    EXPECT_FALSE(gui.app().any_overlay_open());
}

// The top bar lays out the openers the features declare, right to left from the window buttons,
// with their labels; no position is kept anywhere else.
TEST(FeatureClicks, TheTopBarPlacesTheDeclaredOpeners) {
    GuiHarness gui;
    gui.frame();
    const std::pair<const char*, const char*> shown[] = {
        {"top_codes", "GIFT CODES"}, {"top_cal", "BANNER CALENDAR"}, {"top_cloud", "CLOUD SAVES"}};
    float left = 0;
    for (const auto& [id, label] : shown) {
        const auto c = gui.control(id);
        ASSERT_TRUE(c) << id;
        EXPECT_EQ(c->label, label);
        EXPECT_GT(c->rect.x0, left) << id << " is left of the one before it";
        left = c->rect.x1;
    }
    EXPECT_FLOAT_EQ(gui.control_rect("top_codes")->x0, 600);
    EXPECT_FLOAT_EQ(gui.control_rect("top_cloud")->x1, 1024);
}

} // namespace
} // namespace launcher
