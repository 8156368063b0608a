// The settings window, driven through the headless GUI harness.
#include "processes/game_launch.h"
#include "settings/settings_options.h"
#include "support/gui_harness.h"

#include <gtest/gtest.h>

#include <thread>

namespace launcher {
namespace {

using testing::GuiHarness;

// These strings are handed to click_control as the name of the control to press, so they have to
// stay equal to what the window calls those controls.
constexpr const char* UNCAPPED = "UNCAPPED";
constexpr const char* VSYNC = "V-Sync (Prevent Screen Tearing)";
constexpr const char* SHOW_FPS = "Show Live FPS & Frame Time in Window Title";

// Gathers the index of every selected chip instead of stopping at the first, so a comparison with
// the result catches a row that lights two chips as well as one that lights none.
std::vector<std::size_t> selected_chips(const LauncherConfig& c, ChipRow row) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < chip_count(row); ++i)
        if (chip_selected(c, row, i)) out.push_back(i);
    return out;
}

// Each case changes at most one field of a default LauncherConfig. The cases with an empty setter
// therefore pin the defaults themselves: upscaler chip 1 and download limit chip 0.
TEST(SettingsChips, AStoredValueSelectsItsChipOrNone) {
    struct Case {
        const char* name;
        ChipRow row;
        std::function<void(LauncherConfig&)> set;
        std::vector<std::size_t> selected;
    };
    // The numbers in the last column are chip positions counted from 0, not stored values: 120 fps
    // is the fourth chip and gives {3}, while 0, meaning unlimited, gives {4}. An empty list says
    // that a value between or beyond the chips, such as 144 fps, must not light its nearest
    // neighbour.
    const Case cases[] = {
        {"render scale 90 (hand-edited)", ChipRow::RenderScale, [](auto& c) { c.render_scale = 90; }, {}},
        {"render scale 125", ChipRow::RenderScale, [](auto& c) { c.render_scale = 125; }, {2}},
        {"resolution 7 (past the table)", ChipRow::Resolution, [](auto& c) { c.resolution_idx = 7; }, {}},
        {"unlimited frame rate", ChipRow::FpsLimit, [](auto& c) { c.fps_limit = 0; }, {4}},
        {"144 fps", ChipRow::FpsLimit, [](auto& c) { c.fps_limit = 144; }, {}},
        {"120 fps", ChipRow::FpsLimit, [](auto& c) { c.fps_limit = 120; }, {3}},
        {"1000 fps", ChipRow::FpsLimit, [](auto& c) { c.fps_limit = 1000; }, {}},
        {"full screen", ChipRow::DisplayMode, [](auto& c) { c.display_mode = 2; }, {2}},
        {"default upscaler", ChipRow::Upscaler, [](auto&) {}, {1}},
        {"no speed limit", ChipRow::DownloadLimit, [](auto&) {}, {0}},
        {"25 MB/s", ChipRow::DownloadLimit, [](auto& c) { c.download_limit_mb_s = 25; }, {4}},
        {"4 MB/s (hand-edited)", ChipRow::DownloadLimit, [](auto& c) { c.download_limit_mb_s = 4; }, {}},
    };
    for (const Case& c : cases) {
        LauncherConfig config;
        c.set(config);
        EXPECT_EQ(selected_chips(config, c.row), c.selected) << c.name;
    }
}

// A launcher started on `config` (saved first), with the settings window open.
std::unique_ptr<GuiHarness> settings_open_on(const std::optional<LauncherConfig>& config = std::nullopt) {
    // The callback receives the launcher's root folder, so the config file can be put there before
    // the launcher reads it. ASSERT_TRUE returns from this lambda only, so after a failed save the
    // helper still goes on and the test is marked as failed.
    auto gui = std::make_unique<GuiHarness>([&](const std::filesystem::path& root) {
        if (config) {
            ASSERT_TRUE(save_config(root, *config));
        }
    });
    // One frame runs before the click and one after it, so callers receive a launcher that has
    // already drawn a frame with the window open.
    gui->frame();
    gui->click_control("win_set");
    // EXPECT is used here because the ASSERT macros need a function that returns void, and this
    // one returns the harness.
    EXPECT_TRUE(gui->app().feature<SettingsFeature>().open);
    gui->frame();
    return gui;
}

// Walks through the link between the two settings: choosing UNCAPPED or 120 switches V-Sync off,
// 45 leaves it on, and 60 does not switch it back on. The order of clicks matters, since each
// check depends on the state left by the one before.
TEST(SettingsWindow, UncappedTurnsVsyncOffAndSixtyLeavesItOff) {
    auto gui = settings_open_on();
    // A reference to the launcher's live config, not a copy, so the checks after each click see
    // the new values. It is valid only as long as gui lives.
    const LauncherConfig& config = gui->app().install().config;
    gui->click_control(UNCAPPED);
    EXPECT_EQ(config.fps_limit, 0u);
    EXPECT_FALSE(config.vsync);
    gui->click_control("60");
    EXPECT_EQ(config.fps_limit, 60u);
    EXPECT_FALSE(config.vsync) << "until it is switched on again";
    // V-Sync has to be on before the next two clicks, or neither could show whether a limit keeps
    // it or turns it off; hence the ASSERT.
    gui->click_control(VSYNC);
    ASSERT_TRUE(config.vsync);
    gui->click_control("45");
    EXPECT_TRUE(config.vsync);
    gui->click_control("120");
    EXPECT_EQ(config.fps_limit, 120u);
    EXPECT_FALSE(config.vsync);
    // The launcher was started without a saved config, so the absence of the file proves that none
    // of the clicks above wrote one.
    EXPECT_FALSE(std::filesystem::exists(config_path(gui->root()))) << "edits are saved on close only";
}

// Calls clamp_to_offered directly, without a window. Values outside a range move to its nearest
// end, and values inside it stay even when no chip stands for them.
TEST(SettingsValues, BroughtIntoTheRangeTheWindowOffers) {
    struct Case {
        const char* name;
        std::function<void(LauncherConfig&)> set;
        std::function<bool(const LauncherConfig&)> expect;
    };
    // Frame rates run from 30 to 1000, with 0 kept apart as unlimited: 1 and 29 become 30, 1001
    // becomes 1000, and 0 must not be raised to 30. The 4000000000 cases exceed a signed 32-bit
    // integer; a clamp that went through one would see a negative number and pick the lower end,
    // giving a render scale of 75 instead of 200.
    const Case cases[] = {
        {"volume 250", [](auto& c) { c.master_volume = 250; },
         [](auto& c) { return c.master_volume == 100; }},
        {"volume 0", [](auto& c) { c.master_volume = 0; }, [](auto& c) { return c.master_volume == 0; }},
        {"display mode 5", [](auto& c) { c.display_mode = 5; }, [](auto& c) { return c.display_mode == 2; }},
        {"resolution 7", [](auto& c) { c.resolution_idx = 7; },
         [](auto& c) { return c.resolution_idx == 4; }},
        {"upscaler 9", [](auto& c) { c.upscaler = 9; }, [](auto& c) { return c.upscaler == 5; }},
        {"render scale 90 (in range, no chip)", [](auto& c) { c.render_scale = 90; },
         [](auto& c) { return c.render_scale == 90; }},
        {"render scale 4000000000", [](auto& c) { c.render_scale = 4000000000u; },
         [](auto& c) { return c.render_scale == 200; }},
        {"render scale 10", [](auto& c) { c.render_scale = 10; },
         [](auto& c) { return c.render_scale == 75; }},
        {"1000 fps", [](auto& c) { c.fps_limit = 1000; }, [](auto& c) { return c.fps_limit == 1000; }},
        {"1001 fps", [](auto& c) { c.fps_limit = 1001; }, [](auto& c) { return c.fps_limit == 1000; }},
        {"4000000000 fps", [](auto& c) { c.fps_limit = 4000000000u; },
         [](auto& c) { return c.fps_limit == 1000; }},
        {"10 fps", [](auto& c) { c.fps_limit = 10; }, [](auto& c) { return c.fps_limit == 30; }},
        {"29 fps", [](auto& c) { c.fps_limit = 29; }, [](auto& c) { return c.fps_limit == 30; }},
        {"1 fps", [](auto& c) { c.fps_limit = 1; }, [](auto& c) { return c.fps_limit == 30; }},
        {"unlimited", [](auto& c) { c.fps_limit = 0; }, [](auto& c) { return c.fps_limit == 0; }},
        {"144 fps", [](auto& c) { c.fps_limit = 144; }, [](auto& c) { return c.fps_limit == 144; }},
        {"165 fps", [](auto& c) { c.fps_limit = 165; }, [](auto& c) { return c.fps_limit == 165; }},
        {"240 fps", [](auto& c) { c.fps_limit = 240; }, [](auto& c) { return c.fps_limit == 240; }},
        {"50 fps (in range, no chip)", [](auto& c) { c.fps_limit = 50; },
         [](auto& c) { return c.fps_limit == 50; }},
    };
    for (const Case& c : cases) {
        LauncherConfig config;
        c.set(config);
        // Changes the config in place, so the predicate below looks at the same object the setter
        // filled.
        clamp_to_offered(config);
        EXPECT_TRUE(c.expect(config)) << c.name;
    }
}

// Follows hand-edited values along their whole path: from the file into the running config, on to
// the chips, then to the game's environment, and back into the file on saving.
TEST(SettingsWindow, FileValuesOutOfRangeAreClampedAndReachTheGameSo) {
    LauncherConfig edited;
    edited.render_scale = 90;
    edited.resolution_idx = 7;
    edited.master_volume = 250;
    edited.display_mode = 5;
    edited.fps_limit = 165;
    // The file is written with the raw numbers, so the clamping seen below happens while the
    // launcher starts: volume 250 becomes 100, resolution 7 becomes 4 and display mode 5 becomes
    // 2. Render scale 90 and 165 fps are in range and pass unchanged.
    auto gui = settings_open_on(edited);
    const LauncherConfig& config = gui->app().install().config;
    EXPECT_EQ(config.master_volume, 100u) << "the label and the slider show 100";
    EXPECT_EQ(config.fps_limit, 165u) << "a display's own rate set by hand stays";
    EXPECT_EQ(selected_chips(config, ChipRow::DisplayMode), std::vector<std::size_t>{2});
    EXPECT_TRUE(selected_chips(config, ChipRow::FpsLimit).empty());
    EXPECT_EQ(selected_chips(config, ChipRow::Resolution), std::vector<std::size_t>{4});
    EXPECT_TRUE(selected_chips(config, ChipRow::RenderScale).empty());
    // Turned into a map to look variables up by name. The at() calls below throw if a variable is
    // absent, which fails the test instead of comparing against an empty string.
    std::map<std::string, std::string> env;
    for (const auto& v : game_environment(gui->root(), config, std::nullopt))
        env[v.name] = v.value;
    EXPECT_EQ(env.at("ORVEL_VOLUME"), "100");
    EXPECT_EQ(env.at("ORVEL_DISPLAY_MODE"), "2");
    EXPECT_EQ(env.at("ORVEL_FPS_LIMIT"), "165");
    EXPECT_EQ(env.at("ORVEL_RENDER_SCALE"), "90");
    // The width comes from the clamped resolution index: 7 was stored, 4 is used, and entry 4 is
    // 3840 wide.
    EXPECT_EQ(env.at("ORVEL_WIDTH"), "3840");
    gui->click_control("set_save");
    // Saving writes the clamped numbers, so reading the file again gives exactly what the launcher
    // holds in memory.
    EXPECT_EQ(load_config_file(gui->root()).config, config);
}

TEST(SettingsWindow, ResetDefaultsKeepsTheInstallFieldsAndStaysOnItsTab) {
    // Mixes fields that a reset must keep with fields it must put back. Were the latter left at
    // their defaults, the test could not tell a reset from no reset.
    LauncherConfig edited;
    edited.installed_version = "1.9.70";
    edited.apk_path = "/home/player/apks/ORVEL-MIXAL-1.9.70.apk";
    edited.custom_bg_video = "/home/player/videos/missing.mp4";
    edited.game_data_installed = true;
    edited.offline_mode = true;
    edited.fps_limit = 30;
    edited.vsync = false;
    edited.master_volume = 40;
    edited.upscaler = 0;
    edited.download_limit_mb_s = 10;
    auto gui = settings_open_on(edited);
    // Reset is pressed from tab 1, so the last check can show that the window did not jump to
    // another tab.
    gui->click_control("stab1");
    gui->click_control("set_reset");

    // Built from the defaults plus the four kept fields, so comparing whole configs also catches a
    // setting that reset forgot. Offline mode is not among the kept ones and has to return to
    // false.
    LauncherConfig expected;
    expected.installed_version = edited.installed_version;
    expected.apk_path = edited.apk_path;
    expected.custom_bg_video = edited.custom_bg_video;
    expected.game_data_installed = true;
    EXPECT_EQ(gui->app().install().config, expected);
    EXPECT_FALSE(gui->app().install().config.offline_mode);
    // Unlike an edit made with a chip, a reset reaches the disk at once, while the window is still
    // open.
    EXPECT_EQ(testing::read_file(config_path(gui->root())), config_to_text(expected));
    EXPECT_TRUE(gui->app().feature<SettingsFeature>().open);
    EXPECT_EQ(gui->app().feature<SettingsFeature>().tab, 1u);
}

TEST(SettingsWindow, CloseButtonAndSaveAndApplyWriteTheSameFile) {
    // UNCAPPED accounts for two of these fields, since it sets the limit to 0 and also turns
    // V-Sync off; SHOW_FPS accounts for the third.
    LauncherConfig expected;
    expected.fps_limit = 0;
    expected.vsync = false;
    expected.show_fps = true;
    for (const char* button : {"set_close", "set_save"}) {
        // A new harness for each button keeps the edits of the first round out of the second.
        auto gui = settings_open_on();
        gui->click_control(UNCAPPED);
        gui->click_control("stab1");
        gui->click_control(SHOW_FPS);
        // click_control returns the clicks that the press raised. Both buttons must raise the same
        // single one, which is why one expected file serves for both.
        EXPECT_EQ(gui->click_control(button), (std::vector<Click>{SettingsClick::SaveAndClose})) << button;
        EXPECT_FALSE(gui->app().feature<SettingsFeature>().open) << button;
        EXPECT_EQ(testing::read_file(config_path(gui->root())), config_to_text(expected)) << button;
    }
}

TEST(SettingsWindow, PathsTabRepairsAndChangesTheVideo) {
    auto gui = settings_open_on();
    LauncherApp& app = gui->app();
    gui->click_control("stab2");
    EXPECT_FALSE(gui->drew_control("STATIC ART")) << "no video plays";

    // Checked before the click as well, so that the false afterwards is known to come from the
    // click.
    EXPECT_TRUE(app.install().config.keep_downloaded_parts);
    gui->click_control("KEEP DOWNLOADED PARTS");
    EXPECT_FALSE(app.install().config.keep_downloaded_parts);

    // The dialog's answer has to be in place before the click that asks for it.
    gui->answer_dialogs_with({});
    gui->click_control("CHANGE VIDEO (.MP4)");
    EXPECT_EQ(gui->window_calls().dialog_titles, std::vector<std::string>{"Select Background Video (.mp4)"});

    gui->click_control("REPAIR GAME DATA");
    EXPECT_FALSE(app.feature<SettingsFeature>().open);
    // The repair job runs (and fails against the harness's unreachable host).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The job's progress is polled, and leaving Idle is enough: whether it is still running or has
    // already failed makes no difference here. The deadline keeps a job that never starts from
    // hanging the test.
    while (app.feature<GameDataFeature>().jobs.snapshot().phase.is(GameDataPhaseKind::Idle) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The loop also ends when the 20 seconds run out, so the phase has to be checked once more.
    EXPECT_FALSE(app.feature<GameDataFeature>().jobs.snapshot().phase.is(GameDataPhaseKind::Idle));

    gui->click_control("win_set");
    gui->frame();
    EXPECT_TRUE(gui->drew_control("REPAIR GAME DATA")) << "reopens on the tab it was left on";
}

TEST(SettingsWindow, PathsTabOpensTheLogFolder) {
    auto gui = settings_open_on();
    gui->click_control("stab2");
    gui->click_control("OPEN LOG FOLDER");
    EXPECT_EQ(gui->window_calls().opened, std::vector<std::string>{"log folder:" + gui->root().string()});
    EXPECT_TRUE(gui->app().feature<SettingsFeature>().open) << "the window stays open";
    // Set only after the first, successful opening has been checked. The second click then has to
    // carry the opener's own error text into the notice.
    gui->fail_openers_with("xdg-open: No such file or directory");
    gui->click_control("OPEN LOG FOLDER");
    EXPECT_EQ(gui->app().current_notice(),
              "Could not open the log folder: xdg-open: No such file or directory");
}

TEST(SettingsWindow, TheSpeedLimitChipsReachTheTransfersAtOnce) {
    LauncherConfig edited;
    edited.download_limit_mb_s = 4; // hand-edited: no chip stands for it, yet it applies
    auto gui = settings_open_on(edited);
    LauncherApp& app = gui->app();
    // The limit from the file has to reach the transfers at startup, before any chip is touched.
    EXPECT_EQ(app.feature<GameDataFeature>().download_limit->load(), 4u);
    gui->click_control("stab2");
    gui->click_control("5 MB/s");
    EXPECT_EQ(app.install().config.download_limit_mb_s, 5u);
    EXPECT_EQ(app.feature<GameDataFeature>().download_limit->load(), 5u)
        << "a running job reads the new limit without a restart";
    // OFF is stored as 0, the value for no limit. All checks up to here read the shared limit with
    // the window still open, so none of them depends on saving.
    gui->click_control("OFF");
    EXPECT_EQ(app.feature<GameDataFeature>().download_limit->load(), 0u);
    gui->click_control("50 MB/s");
    gui->click_control("set_save");
    EXPECT_EQ(load_config_file(gui->root()).config.download_limit_mb_s, 50u);
}

TEST(SettingsWindow, TheWindowTakesThePointerFromTheControlsBeneathIt) {
    auto gui = settings_open_on();
    // SAVE & APPLY lies over the menu button, the window's empty left edge over the APK card.
    const auto save = gui->control_rect("set_save");
    const auto menu = gui->control_rect("cta_menu");
    // Both rectangles must exist before they are dereferenced below.
    ASSERT_TRUE(save && menu);
    // Proves that the two controls really overlap at the point to be clicked. Without this, a
    // changed layout would let the test pass without testing anything.
    ASSERT_TRUE(menu->contains(ImVec2(save->cx(), save->cy())));
    EXPECT_EQ(gui->click_control("set_save"), (std::vector<Click>{SettingsClick::SaveAndClose}));

    gui->click_control("win_set");
    gui->frame();
    EXPECT_TRUE(gui->click(270, 529).empty());
    EXPECT_TRUE(gui->app().feature<SettingsFeature>().open);
    // Outside the window the main window still answers, the title bar included.
    EXPECT_EQ(gui->click(1000, 586), (std::vector<Click>{Click(GameDataClick::Download)}));
    // The same title bar button that opened the window closes it when pressed again.
    gui->click_control("win_set");
    EXPECT_FALSE(gui->app().feature<SettingsFeature>().open);
}

} // namespace
} // namespace launcher
