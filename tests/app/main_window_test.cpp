// Clicks on the main window, driven through the headless GUI harness.
#include "app/main_window/main_card_model.h"
#include "app/main_window/regions.h"
#include "core/config.h"
#include "core/game_data_task.h"
#include "support/child_record.h"
#include "support/game_data_fixture.h"
#include "support/gui_harness.h"
#include "support/local_server.h"
#include "support/zip_builder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace launcher {
namespace {

using testing::GuiHarness;

// Writes into the shared job record under its lock without starting a job, so the next frame draws
// a phase that no worker produced and none will move on. The lock lasts until the function
// returns, so phase and progress change together.
void set_phase(LauncherApp& app, GameDataPhase phase, float progress = 0.42f) {
    auto job = app.feature<GameDataFeature>().jobs.record().lock();
    job->phase = std::move(phase);
    job->progress = progress;
}

// Changes only the published phase and starts no rebuild. The game-data phase is left alone, which
// lets a test lay a rebuild over any of its phases.
void set_rebuilding(LauncherApp& app) {
    app.feature<UpdatesFeature>().rebuild.publish(
        [](RebuildState& r) { r.phase = RebuildPhase::Rebuilding; });
}

// Reads the stop flag of the job slot's task. A Pause click shows up here even after set_phase,
// where no worker exists to obey it.
bool stop_requested(LauncherApp& app) {
    return app.feature<GameDataFeature>().jobs.task().stop_requested();
}

// Puts one click in a list so it compares directly with what gui.click and gui.frame return. An
// empty list there means that the press did nothing.
std::vector<Click> clicks_of(Click c) {
    return {std::move(c)};
}

// A menu entry closes the menu first, then its own click runs.
std::vector<Click> menu_click(Click c) {
    return {ShellClick{ShellAction::CloseMenu}, std::move(c)};
}

// A point inside the main action button, in the logical 1152 x 648 layout. The same spot
// downloads, pauses, resumes or starts the game depending on the phase, so tests that change the
// phase can keep clicking here.
constexpr float ACTION_X = 995, ACTION_Y = 586;

// Entries are named by position, not by meaning. With the import offered, entry 1 is Import and
// entry 2 is Launch; once the game data is installed the import drops out and Launch moves up to
// entry 1.
std::string menu_entry(std::size_t i) {
    return "mitem" + std::to_string(i);
}

TEST(MainWindowClicks, EachControlInIdle) {
    struct Case {
        const char* control;
        // A fixed logical point rather than one taken from the drawn rectangle, so a control that
        // moves away from its place fails the test.
        ImVec2 at;
        Click click;
    };
    const Case cases[] = {
        {"side_discord", {28, 532}, ShellClick{ShellAction::OpenInvite}},
        {"side_web", {28, 574}, ShellClick{ShellAction::OpenWebsite}},
        {"side_net", {28, 616}, ShellClick{ShellAction::ToggleOffline}},
        {"win_close", {1124, 32}, ShellClick{ShellAction::CloseWindow}},
        {"win_min", {1086, 32}, ShellClick{ShellAction::MinimiseWindow}},
        {"win_set", {1048, 32}, SettingsClick::Toggle},
        {"top_codes", {661, 32}, LauncherApp::opener_click<CodesFeature>()},
        {"top_cal", {811, 32}, LauncherApp::opener_click<CalendarFeature>()},
        {"top_cloud", {962, 32}, ShellClick{ShellAction::OpenCloudSaves}},
        {"card2_apk", {232, 529}, UpdatesClick::ChooseApk},
        {"cta_menu", {833, 586}, ShellClick{ShellAction::ToggleMenu}},
        {"hero_cta", {ACTION_X, ACTION_Y}, GameDataClick::Download},
        {"import_link", {1000, 628}, GameDataClick::Import},
    };
    // Each case gets a new window, because several of these clicks open a menu or an overlay that
    // could cover the next control.
    for (const Case& c : cases) {
        GuiHarness gui;
        gui.frame();
        // Each control sits where the layout puts it, and a click there is its action.
        const auto r = gui.control_rect(c.control);
        ASSERT_TRUE(r) << c.control;
        // Checked apart from the click, so a failure tells a control that moved from one that
        // stayed in place but gives the wrong action.
        EXPECT_TRUE(r->x0 <= c.at.x && c.at.x <= r->x1 && r->y0 <= c.at.y && c.at.y <= r->y1) << c.control;
        EXPECT_EQ(gui.click(c.at.x, c.at.y), clicks_of(c.click)) << c.control;
        // A button on the title strip takes the press; the window does not start moving.
        EXPECT_EQ(gui.window_calls().start_move, 0) << c.control;
    }
}

TEST(MainWindowClicks, AtADisplayScaleAClickAtLogicalCoordinatesHitsItsControl) {
    struct Case {
        const char* control;
        ImVec2 at;
        Click click;
    };
    // Spread over the window: a pointer left in window pixels would land on another control or none.
    const Case cases[] = {
        {"side_net", {28, 616}, ShellClick{ShellAction::ToggleOffline}},
        {"win_close", {1124, 32}, ShellClick{ShellAction::CloseWindow}},
        {"top_codes", {661, 32}, LauncherApp::opener_click<CodesFeature>()},
        {"card2_apk", {232, 529}, UpdatesClick::ChooseApk},
        {"hero_cta", {ACTION_X, ACTION_Y}, GameDataClick::Download},
    };
    // Each scale multiplies the framebuffer only: at 1.25 it is 1440 x 810, at 1.5 it is 1728 x
    // 972 and at 2.0 it is 2304 x 1296. These products are whole numbers, so the truncating cast
    // on one side and the rounding on the other agree.
    for (float scale : {1.25f, 1.5f, 2.0f}) {
        for (const Case& c : cases) {
            GuiHarness gui({}, {}, scale);
            gui.frame();
            const ImDrawData* data = ImGui::GetDrawData();
            // The same logical layout on a framebuffer `scale` times as large.
            EXPECT_FLOAT_EQ(data->DisplaySize.x, 1152);
            EXPECT_FLOAT_EQ(data->DisplaySize.y, 648);
            EXPECT_EQ(static_cast<int>(data->DisplaySize.x * data->FramebufferScale.x),
                      std::lround(1152 * scale));
            EXPECT_EQ(static_cast<int>(data->DisplaySize.y * data->FramebufferScale.y),
                      std::lround(648 * scale));
            const auto r = gui.control_rect(c.control);
            ASSERT_TRUE(r) << c.control;
            EXPECT_TRUE(r->x0 <= c.at.x && c.at.x <= r->x1 && r->y0 <= c.at.y && c.at.y <= r->y1)
                << c.control;
            // The click point is the same at every scale, so the pointer has to end up in the same
            // logical units as the layout.
            EXPECT_EQ(gui.click(c.at.x, c.at.y), clicks_of(c.click)) << c.control << " at " << scale;
        }
    }
}

TEST(MainWindowClicks, LinksReachTheDesktopWithTheBuildsAddresses) {
    GuiHarness gui;
    // The expected addresses are read from the running app's own endpoints, so the test holds for
    // whatever addresses the build carries.
    const Endpoints& e = gui.app().install().endpoints;
    gui.frame();
    gui.click_control("side_discord");
    gui.click_control("side_web");
    gui.click_control("top_cloud");
    gui.click_control("patch_notes_web");
    // The whole list is compared, order included: a link opened twice, skipped or sent to another
    // button's address fails.
    EXPECT_EQ(gui.window_calls().opened,
              (std::vector<std::string>{e.invite_url, e.website_base, e.cloud_saves_url,
                                        e.website_base + "/download/"}));
}

TEST(MainWindowClicks, WindowCommandsAndDrag) {
    GuiHarness gui;
    gui.frame();
    // The harness counts the close request and the app goes on drawing, which is why the same
    // window can still be minimised and dragged below.
    gui.click_control("win_close");
    gui.click_control("win_min");
    EXPECT_EQ(gui.window_calls().close, 1);
    EXPECT_EQ(gui.window_calls().minimise, 1);

    // The move starts when the button goes down on the strip, once per press.
    gui.move_mouse(400, 30);
    gui.frame();
    gui.mouse_button(true);
    // The click belongs to the frame in which the button goes down, not to the release.
    EXPECT_EQ(gui.frame(), clicks_of(ShellClick{ShellAction::StartWindowMove}));
    // The button stays down for three more frames. A move started on every held frame would count
    // 4 by the end instead of 1.
    gui.frames(3);
    gui.mouse_button(false);
    gui.frame();
    EXPECT_EQ(gui.window_calls().start_move, 1);
}

TEST(MainWindowClicks, OfflineToggleSavesTheSettings) {
    GuiHarness gui;
    gui.frame();
    gui.click_control("side_net");
    // The expected text is built from a default config with one field changed and compared with
    // the whole file, so the toggle may not disturb any other setting on its way to disk.
    LauncherConfig expected;
    expected.offline_mode = true;
    ASSERT_TRUE(gui.app().install().config.offline_mode);
    EXPECT_EQ(testing::read_file(config_path(gui.root())), config_to_text(expected));
    gui.click_control("side_net");
    // Switching back does not delete the file: it now holds the plain defaults.
    EXPECT_EQ(testing::read_file(config_path(gui.root())), config_to_text(LauncherConfig{}));
}

TEST(MainWindowClicks, ASettingsFileThatCannotBeWrittenIsSaidUntilAWriteSucceeds) {
    GuiHarness gui;
    gui.frame();
    // A folder in the file's place: the rename over it fails, as a held file's would in the end.
    testing::write_file(config_path(gui.root()) / "in the way", "");
    // The switch flips to offline in memory although the save fails, so the click after the
    // obstacle is removed flips it back. That is why the file finally written equals the defaults.
    gui.click_control("side_net");
    ASSERT_TRUE(gui.app().install().settings_save_error);
    // Only the start of the message is compared, since the rest depends on the path and on the
    // system.
    EXPECT_TRUE(gui.app().install().settings_save_error->starts_with("Settings not saved: cannot replace "))
        << *gui.app().install().settings_save_error;
    std::filesystem::remove_all(config_path(gui.root()));
    gui.click_control("side_net");
    EXPECT_FALSE(gui.app().install().settings_save_error);
    EXPECT_EQ(testing::read_file(config_path(gui.root())), config_to_text(LauncherConfig{}));
}

TEST(MainWindowClicks, ActionButtonByPhase) {
    struct Case {
        GameDataPhase phase;
        // Left empty where the button must not react at all.
        std::vector<Click> clicks;
        // The job's stop flag after the click. Pause is the only action here that raises it, and
        // it does so for a download and a repair alike.
        bool pause_requested;
        // The hand must appear exactly where a click would do something, so this is false in the
        // cases whose click list is empty.
        bool hand_cursor;
        bool rebuilding = false; // a running rebuild over the phase
    };
    // Idle alone would offer the download. The last case shows that a running rebuild takes this
    // away and leaves the button dead, as extracting does.
    const Case cases[] = {
        {GameDataPhase::downloading(), clicks_of(GameDataClick::Pause), true, true},
        {GameDataPhase::paused(), clicks_of(GameDataClick::Resume), false, true},
        {GameDataPhase::failed("Timeout"), clicks_of(GameDataClick::Download), false, true},
        {GameDataPhase::ready(), clicks_of(LaunchClick::StartGame), false, true},
        {GameDataPhase::extracting(), {}, false, false},
        {GameDataPhase::repairing(), clicks_of(GameDataClick::Pause), true, true},
        {GameDataPhase::idle(), {}, false, false, true},
    };
    for (const Case& c : cases) {
        GuiHarness gui;
        set_phase(gui.app(), c.phase);
        // Both states have to be in place before the first frame, so that the cursor and the click
        // are judged against the same button.
        if (c.rebuilding) set_rebuilding(gui.app());
        gui.frame(); // hover needs a window from an earlier frame
        gui.move_mouse(ACTION_X, ACTION_Y);
        gui.frame();
        EXPECT_EQ(gui.cursor() == ImGuiMouseCursor_Hand, c.hand_cursor) << phase_name(c.phase.kind);
        EXPECT_EQ(gui.click(ACTION_X, ACTION_Y), c.clicks) << phase_name(c.phase.kind);
        EXPECT_EQ(stop_requested(gui.app()), c.pause_requested) << phase_name(c.phase.kind);
    }
}

TEST(MainWindowClicks, MenuEntriesCloseTheMenuFirst) {
    // The position in this list is the entry's number in the menu, so the test also fixes the
    // order of the entries when nothing is installed.
    const std::vector<Click> six = {GameDataClick::Repair,   GameDataClick::Import,
                                    LaunchClick::StartGame,  UpdatesClick::ChooseApk,
                                    VideoClick::ChangeVideo, ShellClick{ShellAction::OpenSaveFolder}};
    for (std::size_t i = 0; i < six.size(); ++i) {
        GuiHarness gui;
        gui.frame();
        gui.click_control("cta_menu");
        ASSERT_TRUE(gui.app().main_window().menu_open);
        // The entries are drawn from the frame after the opening click. Without this frame there
        // would be no rectangle to click.
        gui.frame();
        EXPECT_EQ(gui.click_control(menu_entry(i)), menu_click(six[i])) << i;
        EXPECT_FALSE(gui.app().main_window().menu_open) << i;
    }
}

TEST(MainWindowClicks, MenuClosesOnEscAndOnAPressOutsideIt) {
    {
        GuiHarness gui;
        gui.click(833, 586);
        ASSERT_TRUE(gui.app().main_window().menu_open);
        // Escape closes the menu without a click on any control, so only the open flag is checked.
        gui.press_key(ImGuiKey_Escape);
        EXPECT_FALSE(gui.app().main_window().menu_open);
    }

    struct Case {
        const char* where;
        ImVec2 at;
        bool stays_open;
        std::vector<Click> clicks; // a press that closes the menu does nothing else
    };
    const std::vector<Click> closes = clicks_of(ShellClick{ShellAction::CloseMenu});
    // The six-entry panel spans y 335 to 553 (553 - 218). The first case's y is 335 + 10 + 29 + 2
    // = 376, just below the first entry and before the second. The menu button must give a single
    // toggle: closing on the press and toggling afterwards would open the menu again.
    const Case cases[] = {
        {"the panel between two entries", {758, 553 - 218 + 10 + 29 + 2}, true, {}},
        {"the panel's bottom margin", {700, 553 - 3}, true, {}},
        {"the menu button", {833, 586}, false, clicks_of(ShellClick{ShellAction::ToggleMenu})},
        {"empty background", {560, 300}, false, closes},
        {"DOWNLOAD", {ACTION_X, ACTION_Y}, false, closes},
        {"the title strip", {400, 30}, false, closes},
        {"the release card", {232, 300}, false, closes},
    };
    for (const Case& c : cases) {
        GuiHarness gui;
        gui.click(833, 586);
        ASSERT_TRUE(gui.app().main_window().menu_open);
        EXPECT_EQ(gui.click(c.at.x, c.at.y), c.clicks) << c.where;
        EXPECT_EQ(gui.app().main_window().menu_open, c.stays_open) << c.where;
        // Together with the check below, this shows that the press which closes the menu is used
        // up: on the title strip it starts no window move, and on the action button it stops no
        // job.
        EXPECT_EQ(gui.window_calls().start_move, 0) << c.where;
        EXPECT_FALSE(stop_requested(gui.app())) << c.where;
    }
}

TEST(MainWindowClicks, BusyPhasesKeepRepairAndLaunchInTheMenu) {
    // The three rounds are extracting, repairing, and a rebuild over the untouched starting phase.
    for (int busy = 0; busy < 3; ++busy) {
        GuiHarness gui;
        if (busy == 2) {
            set_rebuilding(gui.app());
        } else {
            set_phase(gui.app(), busy == 0 ? GameDataPhase::extracting() : GameDataPhase::repairing());
        }
        // Opened through the flag rather than the button, so the test depends only on what the
        // menu offers. It is set again before the second entry because the first one closed the
        // menu.
        gui.app().main_window().menu_open = true;
        gui.frame();
        EXPECT_EQ(gui.click_control(menu_entry(0)), menu_click(GameDataClick::Repair));
        gui.app().main_window().menu_open = true;
        gui.frame();
        EXPECT_EQ(gui.click_control(menu_entry(2)), menu_click(LaunchClick::StartGame));
    }
}

// Repair or import beside a running download would write the same part files and take over its card.
TEST(MainWindowClicks, RepairAndImportDuringADownloadStartNothingButStayInTheMenu) {
    testing::GameDataHost host;
    // Every part's transfer stalls, so the download asks for nothing more by itself.
    for (std::size_t i = 0; i < 3; ++i)
        host.server.push_fault(host.part_path_on_host(i),
                               testing::Fault{testing::FaultKind::Stall, 0, 64 * 1024, 0});
    // Atomic because the server's callback raises it while the test polls it.
    std::atomic<int> stalls{0};
    host.server.on_stall([&stalls] { ++stalls; });
    GuiHarness gui;
    // Has to be set before DOWNLOAD is clicked, so that the job talks to the local host from its
    // first request.
    gui.app().install().endpoints.download_base = host.server.base_url();
    // A dialog that opened by mistake would be answered with this archive and leave its title
    // behind, which the check further down would find.
    gui.answer_dialogs_with({host.root.path() / "ORVEL-MIXAL-game-data-v1.zip"});
    gui.frame();
    ASSERT_EQ(gui.click_control("hero_cta"), clicks_of(GameDataClick::Download));
    // All three transfers must be stuck before the requests are counted. Otherwise the download's
    // own later requests would look like those of a second job.
    ASSERT_TRUE(testing::eventually([&] { return stalls.load() == 3; }));
    const std::size_t requests = host.server.requests().size();

    gui.click_control("cta_menu");
    gui.frame();
    // The click is still reported; the refusal comes when it is carried out. This is why the test
    // looks at requests, dialogs and the job record as well as at the click lists.
    EXPECT_EQ(gui.click_control(menu_entry(0)), menu_click(GameDataClick::Repair));
    gui.click_control("cta_menu");
    gui.frame();
    EXPECT_EQ(gui.click_control(menu_entry(1)), menu_click(GameDataClick::Import));
    EXPECT_EQ(gui.click_control("import_link"), clicks_of(GameDataClick::Import));
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // a repair would ask for sizes at once
    gui.frame();

    EXPECT_TRUE(gui.window_calls().dialog_titles.empty()) << "the import dialog opened";
    EXPECT_EQ(host.server.requests().size(), requests) << "a second job talked to the host";
    // The slot must still show the download: a repair that had taken over would have changed the
    // phase or put its own checking text in the status.
    const GameDataState now = gui.app().feature<GameDataFeature>().jobs.snapshot();
    EXPECT_EQ(now.phase, GameDataPhase::downloading());
    EXPECT_FALSE(now.status.starts_with("Checking")) << now.status;
    // The stop is requested before the stalls are released, so the freed transfers end instead of
    // fetching the rest. The wait after it keeps the job from outliving the local objects it works
    // with.
    gui.app().feature<GameDataFeature>().jobs.request_stop();
    host.server.release_stalls();
    EXPECT_TRUE(testing::eventually([&] { return !gui.app().feature<GameDataFeature>().jobs.running(); }));
}

#ifdef _WIN32
// Relative to the install root. The recorder has to sit at the path where the launcher looks for
// its interpreter, and that path differs by platform.
constexpr const char* BUNDLED_PYTHON = "_toolchain/python/python.exe";
#else
constexpr const char* BUNDLED_PYTHON = "_toolchain/python/bin/python3";
#endif

// An install root with build.py and an interpreter that records its run and exits 0.
void prepare_rebuild(const std::filesystem::path& root) {
    // Runs as the harness's preparation step, so these files are in the root before the launcher
    // looks at it. No real build takes place, because the recorder stands where the interpreter
    // would.
    testing::write_file(root / "build.py", "# rebuilds the game from apk_lib\n");
    testing::install_child_recorder(root / BUNDLED_PYTHON);
    testing::write_zip(root / "new.apk", {{"lib/arm64-v8a/libapp.so", "app-arm64"}});
}

// A rebuild only recompiles the game: it says nothing about the game data.
TEST(MainWindowClicks, ARebuildOnAFreshRootLeavesTheGameDataNotInstalled) {
    testing::TempDir records;
    testing::ScopedEnv record_dir("ORVEL_TEST_RECORD_DIR", records.path().string());
    testing::ScopedEnv exit_code("ORVEL_TEST_EXIT_CODE", std::string("0"));
    // Declared outside the block so the copied folder outlives the first launcher and can be
    // handed to the second.
    testing::TempDir kept;
    {
        GuiHarness gui(prepare_rebuild);
        // The answer must be ready before the click, which opens the file dialog.
        gui.answer_dialogs_with({gui.root() / "new.apk"});
        gui.frame();
        gui.click_control("card2_apk");
        // Ready alone is not enough, since the phase can be published while the job is still
        // finishing. Frames are drawn between the polls so the window handles the job's end as it
        // would in use.
        ASSERT_TRUE(testing::eventually([&] {
            gui.frame();
            return gui.app().feature<UpdatesFeature>().rebuild.snapshot().phase == RebuildPhase::Ready &&
                   !gui.app().feature<UpdatesFeature>().rebuild.running();
        }));
        // Extra frames give a mistaken write-back the chance to happen before the config is
        // checked in memory and on disk.
        gui.frames(2);
        EXPECT_FALSE(gui.app().install().config.game_data_installed);
        EXPECT_FALSE(load_config_file(gui.root()).config.game_data_installed);
        // The rebuild's Ready is not the game data's Ready: the action button must still offer the
        // download, not the game.
        EXPECT_EQ(gui.click_control("hero_cta"), clicks_of(GameDataClick::Download));
        std::filesystem::copy(gui.root(), kept.path(), std::filesystem::copy_options::recursive);
    }
    // The next start over the same folder.
    GuiHarness restarted([&](const std::filesystem::path& root) {
        // Copied during preparation, so the second launcher reads the first one's files at its
        // start. Files that the harness already placed in the root are overwritten.
        std::filesystem::copy(kept.path(), root,
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
    });
    restarted.frame();
    EXPECT_FALSE(restarted.app().install().config.game_data_installed);
    EXPECT_EQ(restarted.click_control("hero_cta"), clicks_of(GameDataClick::Download));
}

TEST(MainWindowClicks, ImportVanishesOnceInstalled) {
    // Installed marker on disk: five entries, no import line, even before the phase says Ready.
    GuiHarness gui(
        [](const std::filesystem::path& root) { testing::write_file(installed_marker_path(root), ""); });
    set_phase(gui.app(), GameDataPhase::repairing());
    gui.frame();
    EXPECT_FALSE(gui.drew_control("import_link"));
    // The spot where the import link is drawn before an install. Neither the link nor anything
    // else may answer there now.
    EXPECT_TRUE(gui.click(1000, 628).empty());
    gui.click_control("cta_menu");
    ASSERT_TRUE(gui.app().main_window().menu_open);
    gui.frame();
    // Five entries are numbered 0 to 4, so number 5 must be missing.
    EXPECT_FALSE(gui.drew_control(menu_entry(5)));
    EXPECT_EQ(gui.click_control(menu_entry(1)), menu_click(LaunchClick::StartGame));
    // The panel is shorter: above its first entry, where the long menu begins, there is nothing.
    gui.app().main_window().menu_open = true;
    gui.frame();
    const auto first = gui.control_rect(menu_entry(0));
    ASSERT_TRUE(first);
    // The five-entry panel starts at 553 - 185 = 368 and its first entry at 378, so this click
    // lands at 358. That is 10 above the panel but still inside the area of the six-entry one,
    // which starts at 335; a panel that kept its old height would swallow the press.
    EXPECT_EQ(gui.click(first->cx(), first->y0 - 20), clicks_of(ShellClick{ShellAction::CloseMenu}));
    EXPECT_FALSE(gui.app().main_window().menu_open) << "a press above the shorter panel is outside the menu";
}

// The menu lists what the features offer, in the list's order; the import only before an install.
TEST(MainWindowMenu, EntriesByInstallState) {
    const std::vector<std::string> six = {"Repair Game Data",    "Import ZIP / .001-.003",
                                          "Launch Game Now",     "Update with New APK",
                                          "Change Video (.mp4)", "Open Save Folder"};
    std::vector<std::string> five = six;
    // Removes the import, the one entry that depends on the install state. The rest keep their
    // order.
    five.erase(five.begin() + 1);
    struct Case {
        bool installed;
        GameDataPhase phase;
        const std::vector<std::string>& labels;
        // Panel height in logical units. One entry fewer makes it 33 smaller, from 218 to 185.
        float height;
    };
    // Either sign of an install is enough: a Ready phase without the setting gives five entries,
    // and so does the setting with any phase shown here.
    const Case cases[] = {
        {false, GameDataPhase::idle(), six, 218},      {false, GameDataPhase::downloading(), six, 218},
        {false, GameDataPhase::failed("x"), six, 218}, {false, GameDataPhase::ready(), five, 185},
        {true, GameDataPhase::idle(), five, 185},      {true, GameDataPhase::repairing(), five, 185},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.installed ? "installed, " : "") + phase_name(c.phase.kind));
        GuiHarness gui;
        gui.app().install().config.game_data_installed = c.installed;
        set_phase(gui.app(), c.phase);
        gui.app().main_window().menu_open = true;
        gui.frame();
        EXPECT_EQ(gui.labels_of("mitem"), c.labels);
        // The panel grows upwards from above the menu button: its first entry starts 10 below its top.
        EXPECT_FLOAT_EQ(gui.control_rect(menu_entry(0))->y0, 648 - 95 - c.height + 10);
        // The import line and the menu's import entry appear and vanish together.
        EXPECT_EQ(gui.drew_control("import_link"), c.labels.size() == 6);
    }
}

// The top-bar buttons an overlay's frame covers in part: their strip above the frame.
std::vector<Click> click_above_overlay(GuiHarness& gui, const std::string& control) {
    const auto r = gui.control_rect(control);
    // EXPECT rather than ASSERT, because ASSERT can only be used in a function that returns void.
    // The next line therefore handles a missing rectangle itself.
    EXPECT_TRUE(r) << control;
    // Four units below the button's top edge is still above the overlay's frame. The button's
    // centre may already be covered, so click_control would not do here.
    return r ? gui.click(r->cx(), r->y0 + 4) : std::vector<Click>{};
}

TEST(MainWindowClicks, TopBarOpeningRules) {
    GuiHarness gui;
    LauncherApp& app = gui.app();
    gui.frame();
    gui.click_control("win_set");
    ASSERT_TRUE(app.feature<SettingsFeature>().open);
    gui.click_control("top_cal"); // opens and closes settings
    EXPECT_TRUE((app.overlay_open<CalendarFeature>()));
    EXPECT_FALSE(app.feature<SettingsFeature>().open);
    click_above_overlay(gui, "win_set"); // settings beside the calendar
    EXPECT_TRUE(app.feature<SettingsFeature>().open);
    EXPECT_TRUE((app.overlay_open<CalendarFeature>()));
    click_above_overlay(gui, "top_codes"); // opens and closes both others
    EXPECT_TRUE((app.overlay_open<CodesFeature>()));
    EXPECT_FALSE(app.feature<SettingsFeature>().open);
    // Settings are opened again beside the codes, so that closing the codes has something it could
    // wrongly close.
    click_above_overlay(gui, "win_set");
    click_above_overlay(gui, "top_codes"); // closing codes touches nothing else
    EXPECT_FALSE((app.overlay_open<CodesFeature>()));
    EXPECT_TRUE(app.feature<SettingsFeature>().open);
    gui.click_control("win_set");
    EXPECT_FALSE(app.feature<SettingsFeature>().open);
    // Guards against a click passing through to the offline switch during the sequence.
    EXPECT_FALSE(app.install().config.offline_mode);
}

TEST(MainWindowClicks, AnOverlaysFrameTakesEveryClickInsideIt) {
    GuiHarness gui;
    LauncherApp& app = gui.app();
    gui.frame();
    // Each overlay is paired with its own open check. Both run in one window, so the first must
    // really be closed before the second is tried.
    const std::pair<const char*, std::function<bool()>> overlays[] = {
        {"top_codes", [&] { return app.overlay_open<CodesFeature>(); }},
        {"top_cal", [&] { return app.overlay_open<CalendarFeature>(); }},
    };
    for (const auto& [button, open] : overlays) {
        SCOPED_TRACE(button);
        gui.click_control(button);
        ASSERT_TRUE(open());
        // The frame's header over the gear and over the top-bar buttons: nothing behind reacts.
        for (const char* under : {"win_set", "top_cal", "top_codes"}) {
            const auto r = gui.control_rect(under);
            ASSERT_TRUE(r) << under;
            // Four units above the button's bottom edge, the part that the overlay covers. The
            // list includes the overlay's own button, which must not close it from there.
            EXPECT_TRUE(gui.click(r->cx(), r->y1 - 4).empty()) << under;
        }
        EXPECT_FALSE(app.feature<SettingsFeature>().open);
        EXPECT_TRUE(open());
        click_above_overlay(gui, button); // the button itself, above the frame, closes it
        EXPECT_FALSE(app.any_overlay_open());
    }
}

TEST(MainWindowClicks, EveryWayTheSettingsWindowClosesSaves) {
    struct Case {
        const char* name;
        std::function<void(GuiHarness&)> close;
    };
    // The codes and the calendar close the settings as a side effect of opening, and closing the
    // launcher does so on the way out. None of them has a save step of its own in this test, so a
    // path that skips saving shows up as a wrong volume on disk.
    const Case cases[] = {
        {"close button", [](GuiHarness& g) { g.click_control("set_close"); }},
        {"settings button", [](GuiHarness& g) { g.click_control("win_set"); }},
        {"opening the gift codes", [](GuiHarness& g) { g.click_control("top_codes"); }},
        {"opening the calendar", [](GuiHarness& g) { g.click_control("top_cal"); }},
        {"closing the launcher", [](GuiHarness& g) { g.click_control("win_close"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GuiHarness gui;
        gui.frame();
        gui.click_control("win_set");
        gui.frame();
        gui.click_control("stab1");
        // Changed in memory only. The file is read after the window closes, so the value can reach
        // it only through a save.
        gui.app().install().config.master_volume = 35; // as the slider would
        gui.frame();
        c.close(gui);
        EXPECT_FALSE(gui.app().feature<SettingsFeature>().open);
        EXPECT_EQ(load_config_file(gui.root()).config.master_volume, 35u);
    }
    // The launcher closed by the system (not its own button) saves too.
    GuiHarness gui;
    gui.frame();
    gui.click_control("win_set");
    gui.app().install().config.master_volume = 12;
    // The settings window is still open and no control is clicked, so the shutdown itself has to
    // write the value.
    gui.app().shut_down();
    EXPECT_EQ(load_config_file(gui.root()).config.master_volume, 12u);
}

TEST(MainWindowClicks, RepairFromTheSettingsSaysWhyItCannotStart) {
    GuiHarness gui;
    LauncherApp& app = gui.app();
    // Keeps the single job slot occupied until it is opened, so the first repair attempt is
    // certain to be refused.
    testing::Gate release;
    ASSERT_TRUE(
        app.feature<GameDataFeature>().jobs.try_start([&release] { release.wait(); })); // a download, say
    gui.frame();
    gui.click_control("win_set");
    gui.frame();
    gui.click_control("stab2");
    gui.click_control("REPAIR GAME DATA");
    EXPECT_TRUE(app.feature<SettingsFeature>().open) << "the window stays to say why";
    EXPECT_EQ(app.feature<SettingsFeature>().notice, GAME_DATA_INSTALLING_TEXT);
    release.open();
    // The slot must be free before the second attempt. Waiting also ensures that the job is done
    // with the gate, which it holds by reference.
    ASSERT_TRUE(testing::eventually([&] { return !app.feature<GameDataFeature>().jobs.running(); }));
    gui.click_control("REPAIR GAME DATA");
    // A repair that starts closes the window and clears the earlier refusal, so an old reason is
    // not shown the next time.
    EXPECT_FALSE(app.feature<SettingsFeature>().open);
    EXPECT_FALSE(app.feature<SettingsFeature>().notice);
}

TEST(MainWindowClicks, ALinkThatDoesNotOpenSaysSo) {
    GuiHarness gui;
    gui.frame();
    // Every opener now fails with this text, which the notice must carry after its own opening
    // words.
    gui.fail_openers_with("xdg-open: No such file or directory");
    gui.click_control("side_web");
    ASSERT_TRUE(gui.app().current_notice());
    EXPECT_EQ(*gui.app().current_notice(),
              "Could not open the web page: xdg-open: No such file or directory");
    gui.frame();
    EXPECT_EQ(gui.control_label("card_failure"), *gui.app().current_notice());
    // It passes after a while.
    gui.app().fix_clock(gui.app().frame_clock() + MainWindowState::NOTICE_SECONDS + 1);
    EXPECT_FALSE(gui.app().current_notice());
    // Lets openers succeed again, so the last click shows that a working link leaves no notice.
    gui.fail_openers_with(std::nullopt);
    gui.click_control("side_web");
    EXPECT_FALSE(gui.app().current_notice());
}

// Only a game-data job's outcome changes the remembered install, never a phase seen while drawing.
// A game-data job's body as the slot runs it, with the feature's own end.
void run_game_data_job(GuiHarness& gui, const std::function<void(const GameDataTask&)>& body) {
    LauncherApp& app = gui.app();
    // Set by the end callback on the job's side and polled by the test, hence atomic.
    std::atomic<bool> ended{false};
    // The start step does nothing, the body gets a task handle made before the job starts, and the
    // end step runs the feature's own handler before it sets the flag. A caller therefore sees the
    // outcome already applied. The callbacks refer to locals of this function, which is why it
    // waits for the end before returning.
    ASSERT_TRUE(app.feature<GameDataFeature>().jobs.try_start(
        [](GameDataState&) {},
        [&body, task = GameDataTask{app.feature<GameDataFeature>().jobs.task()}] { body(task); },
        [&ended, done = app.feature<GameDataFeature>().on_job_done(app.install())] {
            done();
            ended = true;
        }));
    ASSERT_TRUE(testing::eventually([&] {
        gui.frame();
        return ended.load();
    }));
}

TEST(MainWindowFrame, InstalledWriteBack) {
    GuiHarness gui;
    gui.frame();
    EXPECT_FALSE(std::filesystem::exists(config_path(gui.root())));
    // Ready is only drawn here and no job reports an outcome, so the setting must stay false. The
    // job below shows the one way it changes.
    set_phase(gui.app(), GameDataPhase::ready());
    gui.frame();
    EXPECT_FALSE(gui.app().install().config.game_data_installed);
    run_game_data_job(gui, [](const GameDataTask& task) {
        task.publish([](GameDataState& s) { s.install_outcome = InstallOutcome::Installed; });
    });
    EXPECT_TRUE(gui.app().install().config.game_data_installed);
    // Left in the record, the outcome could be applied again at a later job's end.
    EXPECT_FALSE(gui.app().feature<GameDataFeature>().jobs.snapshot().install_outcome)
        << "an outcome is applied once";
    EXPECT_EQ(load_config_file(gui.root()).config.game_data_installed, true);
}

TEST(MainWindowFrame, AFailedExtractionThatTookTheMarkerIsForgotten) {
    GuiHarness gui([](const std::filesystem::path& root) {
        LauncherConfig installed;
        installed.game_data_installed = true;
        ASSERT_TRUE(save_config(root, installed));
    });
    // A failure that never reached the files (e.g. the host was offline) changes nothing.
    run_game_data_job(gui, [](const GameDataTask& job) { job.fail("Network error: x"); });
    EXPECT_TRUE(load_config_file(gui.root()).config.game_data_installed);
    run_game_data_job(gui, [](const GameDataTask& job) {
        job.record.lock()->installed_marker_removed = true; // as an extraction does before it writes
        job.fail("Disk error: x");
    });
    EXPECT_FALSE(gui.app().install().config.game_data_installed);
    EXPECT_FALSE(load_config_file(gui.root()).config.game_data_installed);
}

TEST(MainWindowFrame, MarkerAloneDoesNotRewriteTheFile) {
    GuiHarness gui(
        [](const std::filesystem::path& root) { testing::write_file(installed_marker_path(root), ""); });
    gui.frames(3);
    // The marker counts as an install in memory, yet a start that merely finds it must not create
    // a settings file.
    EXPECT_TRUE(gui.app().install().config.game_data_installed);
    EXPECT_FALSE(std::filesystem::exists(config_path(gui.root())));
}

// The feed is read at every start: no line or error text in it, however long, may end the launcher
// or make frames draw what nobody sees.
TEST(MainWindowFrame, FeedTextsOfAnyLengthDrawOnlyWhatShows) {
    std::string many_lines;
    for (int i = 0; i < 200000; ++i)
        many_lines += "Line " + std::to_string(i) + " of a very long set of notes, wrapped in the card\n";
    struct Case {
        const char* name;
        // Each case fills one of the two and leaves the other empty, so the notes and the error
        // text are tested apart.
        std::optional<std::string> notes, error;
    };
    const Case cases[] = {
        {"one line of 17,000 characters", std::string(17000, 'w'), std::nullopt},
        {"17,000 characters in words",
         [] {
             // Spaces give the wrapping places to break, unlike the single unbroken line above.
             // The loop stops at the first multiple of 6 that reaches the limit, 17,004
             // characters.
             std::string s;
             while (s.size() < 17000)
                 s += "patch ";
             return s;
         }(),
         std::nullopt},
        {"13 MB of lines", many_lines, std::nullopt},
        {"an error of 17,000 characters", std::nullopt, "JSON error: " + std::string(17000, 'e')},
    };
    for (const Case& c : cases) {
        GuiHarness gui;
        // The start's own feed request (to nothing) has to be over, or its failure could land last.
        ASSERT_TRUE(
            testing::eventually([&] { return !gui.app().feature<UpdatesFeature>().release_feed.running(); }));
        gui.app().feature<UpdatesFeature>().release_feed.publish([&](ReleaseFeedState& s) {
            if (c.notes) s.latest_release = AndroidRelease{"1.9.62", 1, c.notes, std::nullopt};
            // Assigned in every case, also when empty, so the failure left by the start's own
            // request is cleared before the notes are drawn.
            s.release_error = c.error;
        });
        gui.frames(3);
        // One bound for all texts, so the amount drawn may not grow with the length of the feed.
        EXPECT_LT(gui.largest_draw_list(), 20000) << c.name;
    }
}

// The release card's emphasis, read from the panel's animation store.
float release_card_emphasis() {
    // Depends on the exact window name and storage key. The fallback of -1 lies outside the 0 to 1
    // range of the fade, so a missing panel or a renamed key fails every case, including the one
    // that expects 0.
    ImGuiWindow* panel = ImGui::FindWindowByName("central_panel");
    return panel ? panel->StateStorage.GetFloat(panel->GetID("c1_anim"), -1.0f) : -1.0f;
}

TEST(MainWindowFrame, ReleaseCardStaysEmphasisedOverItsPatchNotes) {
    struct Case {
        const char* where;
        ImVec2 at;
        float emphasis;
    };
    // The second case is the delicate one: with the pointer over the patch notes inside the card,
    // the card must still count as hovered.
    const Case cases[] = {
        {"banner", {232, 260}, 1.0f},
        {"patch notes", {232, 420}, 1.0f},
        {"outside", {600, 300}, 0.0f},
    };
    for (const Case& c : cases) {
        GuiHarness gui;
        gui.frame();
        gui.move_mouse(c.at.x, c.at.y);
        gui.frames(20); // well past the 0.2 s fade
        EXPECT_FLOAT_EQ(release_card_emphasis(), c.emphasis) << c.where;
    }
}

TEST(MainWindowFrame, HoverFadesSettleAndShowTheHand) {
    GuiHarness gui;
    gui.frame();
    // On the invite button of the side bar, which is clickable, so the hand is expected from the
    // first frame.
    gui.move_mouse(28, 532);
    gui.frame();
    EXPECT_EQ(gui.cursor(), ImGuiMouseCursor_Hand);
    gui.move_mouse(600, 300); // empty background
    gui.frames(20);
    EXPECT_EQ(gui.cursor(), ImGuiMouseCursor_Arrow);
}

} // namespace
} // namespace launcher
