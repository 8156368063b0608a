/*
 * Checks the start of the game from the settings down to the process that results. The first tests
 * compare the display tables and the environment table directly; the later ones put a recording
 * helper in place of the game and the Java runtime, start it through `launch_game` or a click in
 * the window, and read back its arguments, folder, environment and descriptors. Children write
 * their records on their own time, so a test waits for the records it expects before it counts
 * them. The bridge comes first in each start: it is probed, started if nothing answers, and the
 * game follows.
 */
#include "app/launcher_app.h"
#include "core/display_tables.h"
#include "gamedata/download.h"
#include "launch_fixture.h"
#include "platform/files.h"
#include "processes/game_launch.h"
#include "processes/links.h"
#include "support/game_data_fixture.h"
#include "support/gui_harness.h"

#include <imgui.h>

#include <map>
#include <thread>

#ifdef __linux__
#include <fcntl.h>
#include <unistd.h>
#endif

namespace launcher {
namespace {

using platform::path_to_utf8;
using Env = std::map<std::string, std::string>;

// Turns the list into a map for comparison and reports a name that occurs twice, which the map
// alone would hide by keeping the first value.
Env as_map(const std::vector<platform::EnvVar>& vars) {
    Env m;
    for (const auto& v : vars)
        EXPECT_TRUE(m.emplace(v.name, v.value).second) << "twice: " << v.name;
    return m;
}

// The tables end at index 4 for resolutions and 5 for upscalers. Anything higher, such as 7, 9 or
// the largest 64-bit number, gives the same entry as the last index, so an odd value in the
// settings still leads to a usable choice.
TEST(DisplayTables, IndicesPastTheEndCountAsTheLastEntry) {
    EXPECT_EQ(resolution_for(0).width, 1280u);
    EXPECT_EQ(resolution_for(4).height, 2160u);
    EXPECT_EQ(resolution_for(7).width, 3840u);
    EXPECT_EQ(resolution_for(UINT64_MAX).height, 2160u);
    EXPECT_EQ(upscaler_for(1).id, "fsr1");
    EXPECT_EQ(upscaler_for(5).id, "anime4k");
    EXPECT_EQ(upscaler_for(9).id, "anime4k");
}

TEST(GameEnvironment, TheWholeTable) {
    // The space in the folder name shows that paths go into the variables as they are, without
    // quotes.
    const std::filesystem::path root = platform::path_from_utf8("/games/orvel port");
    const char sep = platform::path_list_separator();
    LauncherConfig c;
    // Indices are translated on the way: 1 becomes 1600 by 900 and upscaler 3 becomes "nis". Plain
    // numbers such as 85 or 144 are passed as text, and switches become "1" or "0".
    c.resolution_idx = 1;
    c.display_mode = 2;
    c.render_scale = 85;
    c.upscaler = 3;
    c.fps_limit = 144;
    c.vsync = false;
    c.sharp_textures = true;
    c.master_volume = 40;
    c.mute_on_unfocus = false;
    c.show_fps = true;
    c.skip_intro = false;
    c.offline_mode = true;
    const Env expected = {
        {"PATH", path_to_utf8(root / "_toolchain" / "llvm-mingw" / "bin") + sep +
                     path_to_utf8(root / "build") + sep + "/usr/bin"},
        {"KTR_ROOT", path_to_utf8(root / "build" / "fs")},
        {"KTR_JNI_QUIET", "1"},
        {"ORVEL_LOG_FILE", path_to_utf8(root / "build" / "orvel_last.log")},
        {"ORVEL_WIDTH", "1600"},
        {"ORVEL_HEIGHT", "900"},
        {"ORVEL_DISPLAY_MODE", "2"},
        {"ORVEL_RENDER_SCALE", "85"},
        {"ORVEL_UPSCALER", "nis"},
        {"ORVEL_FPS_LIMIT", "144"},
        {"ORVEL_VSYNC", "0"},
        {"ORVEL_SHARP_TEX", "1"},
        {"ORVEL_VOLUME", "40"},
        {"ORVEL_MUTE_UNFOCUS", "0"},
        {"ORVEL_SHOW_FPS", "1"},
        {"ORVEL_SKIP_INTRO", "0"},
        {"ORVEL_OFFLINE", "1"},
    };
    // Compares the whole maps, so a variable that is added to the table without being listed above
    // fails here too.
    EXPECT_EQ(as_map(game_environment(root, c, "/usr/bin")), expected);

    c.offline_mode = false;
    // Without an inherited PATH the value still ends with the separator after the build folder.
    // With offline mode off, its variable is left out altogether instead of being set to "0".
    auto off = as_map(game_environment(root, c, std::nullopt));
    EXPECT_EQ(off.count("ORVEL_OFFLINE"), 0u);
    EXPECT_EQ(off["PATH"], path_to_utf8(root / "_toolchain" / "llvm-mingw" / "bin") + sep +
                               path_to_utf8(root / "build") + sep);
}

// The real game stand-in, started the way START GAME starts it.
class GameLaunch : public LaunchFixture {
  protected:
    // Indices 7 and 9 lie past the end of their tables on purpose: the started game must see 3840
    // by 2160 and "anime4k". The space in the APK path shows that it arrives as one argument.
    LauncherConfig config = [] {
        LauncherConfig c;
        c.resolution_idx = 7;
        c.upscaler = 9;
        c.offline_mode = false;
        c.vsync = false;
        c.apk_path = "/apks/ORVEL 1.9.70.apk";
        return c;
    }();

    // Waits for the record, since the child writes it after the launch call has returned. With no
    // record the check fails and an empty one is returned, so `runs[0]` is not read from an empty
    // list.
    testing::ChildRecord the_game_run() {
        auto runs = testing::wait_for_records(records.path(), game_stem, 1);
        EXPECT_EQ(runs.size(), 1u);
        return runs.empty() ? testing::ChildRecord{} : runs[0];
    }

    // Checks one game process against `config`: the library and the APK as arguments, the install
    // root as working folder, and the table's variables. The record folder variable comes from the
    // test process, so finding it shows that the table is laid over the inherited environment and
    // does not replace it.
    void expect_launched_with_table(const testing::ChildRecord& run) {
        const auto r = root.path();
        EXPECT_EQ(run.args,
                  (std::vector<std::string>{path_to_utf8(r / "apk_lib" / "libapp.so"), config.apk_path}));
        EXPECT_EQ(std::filesystem::path(run.cwd), r);
        const auto& env = run.env;
        EXPECT_EQ(env.at("ORVEL_WIDTH"), "3840");
        EXPECT_EQ(env.at("ORVEL_HEIGHT"), "2160");
        EXPECT_EQ(env.at("ORVEL_UPSCALER"), "anime4k");
        EXPECT_EQ(env.count("ORVEL_OFFLINE"), 0u);
        EXPECT_EQ(env.at("ORVEL_VSYNC"), "0");
        EXPECT_EQ(env.at("ORVEL_SHOW_FPS"), "0");
        EXPECT_EQ(env.at("KTR_ROOT"), path_to_utf8(r / "build" / "fs"));
        EXPECT_EQ(env.at("KTR_JNI_QUIET"), "1");
        EXPECT_EQ(env.at("ORVEL_TEST_RECORD_DIR"), records.path().string())
            << "the launcher's own environment";
    }
};

TEST_F(GameLaunch, WithTheBridgeListeningTheGameGetsArgumentsFolderAndEnvironment) {
    install_java();
    install_game();
    testing::LocalHttpServer bridge;
    bridge.start();
    GameLaunchOptions opts;
    opts.bridge = quick_bridge();
    opts.bridge.port = static_cast<std::uint16_t>(bridge.port());
    // With PATH unset in the launcher, the game's PATH must end in a bare separator, the same form
    // that the table test expects for no inherited value.
    testing::ScopedEnv no_path("PATH", std::nullopt);
    // Copies in the launcher's own environment: offline is off, and the settings win.
    testing::ScopedEnv inherited_offline("ORVEL_OFFLINE", "1");
    testing::ScopedEnv inherited_width("ORVEL_WIDTH", "640");

    launch_game(root.path(), config, opts);

    const auto run = the_game_run();
    expect_launched_with_table(run);
    const char sep = platform::path_list_separator();
    EXPECT_EQ(run.env.at("PATH"), path_to_utf8(root.path() / "_toolchain" / "llvm-mingw" / "bin") + sep +
                                      path_to_utf8(root.path() / "build") + sep);
    EXPECT_TRUE(testing::read_records(records.path(), java_stem).empty());
}

TEST_F(GameLaunch, WithoutJavaTheGameStartsAnyway) {
    install_game();
    GameLaunchOptions opts;
    // Nothing will answer on this port, so three probes keep the wait short. The game has to start
    // even though the bridge never came up.
    opts.bridge = quick_bridge(3);
    launch_game(root.path(), config, opts);
    expect_launched_with_table(the_game_run());
}

TEST_F(GameLaunch, AMissingGameIsIgnored) {
    GameLaunchOptions opts;
    opts.bridge = quick_bridge(1);
    launch_game(root.path(), config, opts); // returns, nothing to see
    EXPECT_TRUE(testing::read_records(records.path(), game_stem).empty());
}

TEST_F(GameLaunch, StartGameOfTheAppStartsBridgeThenGameFromTheSettingsFile) {
    install_java();
    install_game();
    // The app gets no config object here; the values checked at the end must have come through
    // this file.
    ASSERT_TRUE(save_config(root.path(), config));

    ImGui::CreateContext();
    {
        // The app lives in this inner block so that it is gone before the ImGui context is
        // destroyed.
        AppContext ctx;
        ctx.install_root = root.path();
        // Port 1 on the local machine keeps downloads and website requests from leaving it.
        ctx.endpoints.download_base = "http://127.0.0.1:1";
        ctx.endpoints.website_base = "http://127.0.0.1:1";
        ctx.endpoints.bridge_port = port;
        LauncherApp app(std::move(ctx));
        app.perform(LaunchClick::StartGame);
        app.perform(LaunchClick::StartGame); // while the first start runs: nothing
        // The job's end hands its game over on the main thread.
        auto games_after = [&](std::size_t n) {
            // Runs the main-thread queue again and again, because the finished job hands over its
            // game there; only waiting would never change the count. The count must match exactly,
            // so for 2 the first game has to be listed still when the second joins.
            return testing::eventually([&] {
                app.rest(); // runs the main-thread queue
                return app.feature<GameLaunchFeature>().games.size() == n;
            });
        };
        ASSERT_TRUE(games_after(1));
        // Again: a second game, and the second start finds the bridge already listening.
        app.perform(LaunchClick::StartGame);
        ASSERT_TRUE(games_after(2));
    }
    ImGui::DestroyContext();

    auto games = testing::wait_for_records(records.path(), game_stem, 2);
    ASSERT_EQ(games.size(), 2u);
    for (const auto& g : games)
        expect_launched_with_table(g);
    // Two games but one Java process: the second start found the port answering and started no
    // other bridge.
    EXPECT_EQ(testing::read_records(records.path(), java_stem).size(), 1u);
}

TEST_F(GameLaunch, ClickingStartGameInTheMainWindowStartsTheGame) {
    testing::LocalHttpServer bridge;
    bridge.start();
    // The callback prepares the harness's own root. An ASSERT in it leaves only the callback, not
    // the test.
    testing::GuiHarness gui([this](const std::filesystem::path& r) {
        testing::install_child_recorder(game_executable_path(r));
        ASSERT_TRUE(save_config(r, config));
    });
    // The harness builds its own install root; the expectations follow it.
    gui.app().install().endpoints.bridge_port = static_cast<std::uint16_t>(bridge.port());
    // Sets the phase directly under the record's lock, so no download is needed. The frame after
    // it lets the window take up the new phase before the click.
    gui.app().feature<GameDataFeature>().jobs.record().lock()->phase = GameDataPhase::ready();
    gui.frame();
    gui.click_control("hero_cta"); // START GAME

    auto runs = testing::wait_for_records(records.path(), game_stem, 1);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(std::filesystem::path(runs[0].cwd), gui.root());
    EXPECT_EQ(runs[0].args.at(1), config.apk_path);
    EXPECT_EQ(runs[0].env.at("ORVEL_WIDTH"), "3840");
    EXPECT_EQ(runs[0].env.at("ORVEL_UPSCALER"), "anime4k");
    EXPECT_EQ(runs[0].env.count("ORVEL_OFFLINE"), 0u);
}

// START GAME runs as a job: while the bridge is slow to answer the window keeps drawing, the card
// says STARTING… and another click starts nothing; then the game starts, once.
TEST_F(GameLaunch, StartGameKeepsTheWindowDrawingWhileTheBridgeStarts) {
    // The children inherit both variables. The delay holds the bridge back long enough for the
    // checks between the click and the start of the game.
    testing::ScopedEnv slow("ORVEL_TEST_LISTEN_DELAY_MS", "1500");
    testing::ScopedEnv lifetime("ORVEL_TEST_LIFETIME_MS", "500");
    testing::GuiHarness gui([this](const std::filesystem::path& r) {
        testing::install_child_recorder(java_runtime_path(r));
        testing::install_child_recorder(game_executable_path(r));
        ASSERT_TRUE(save_config(r, config));
    });
    LauncherApp& app = gui.app();
    app.feature<GameDataFeature>().jobs.publish([](GameDataState& s) { s.phase = GameDataPhase::ready(); });
    gui.frame();
    gui.click_control("hero_cta");
    // Has to be checked straight after the click: once the bridge answers, the job ends and there
    // is no starting state left to look at.
    ASSERT_TRUE(app.feature<GameLaunchFeature>().running())
        << "the click returned before the bridge answered";
    gui.frame();
    EXPECT_EQ(gui.control_label("hero_cta"), "STARTING\u2026");
    EXPECT_TRUE(gui.control("hero_cta")->disabled);
    gui.click_control("hero_cta"); // ignored while starting
    // The stand-in game may end before a frame sees it among the launcher's games (the next frame
    // drops a game that ended); that it joins them is StartGameOfTheAppStartsBridgeThenGame's.
    ASSERT_TRUE(testing::eventually([&] {
        // Each poll draws a frame, which both moves the app forward and shows that drawing goes on
        // during the start.
        gui.frame();
        return !app.feature<GameLaunchFeature>().running();
    }));
    EXPECT_EQ(testing::wait_for_records(records.path(), game_stem, 1).size(), 1u);
    // Gives a second start, had the ignored click caused one, a few more frames to appear before
    // the records are counted again.
    gui.frames(3);
    EXPECT_EQ(testing::read_records(records.path(), game_stem).size(), 1u) << "one game for two clicks";
    EXPECT_EQ(testing::read_records(records.path(), java_stem).size(), 1u);
}

TEST_F(GameLaunch, AGameThatCannotStartSaysSo) {
    testing::GuiHarness gui; // no game executable in its install root
    LauncherApp& app = gui.app();
    // A port where nobody listens, so the bridge cannot be reached either and the start goes on to
    // the missing game.
    app.install().endpoints.bridge_port = port;
    app.feature<GameDataFeature>().jobs.publish([](GameDataState& s) { s.phase = GameDataPhase::ready(); });
    gui.frame();
    gui.click_control("hero_cta");
    // The start fails inside the job, so frames are drawn until the message has reached the
    // window.
    ASSERT_TRUE(testing::eventually([&] {
        gui.frame();
        return app.current_notice().has_value();
    }));
    // Only the beginning is fixed; what follows is the reason for the failure.
    EXPECT_THAT(*app.current_notice(), ::testing::StartsWith("Could not start the game: "));
    EXPECT_TRUE(app.feature<GameLaunchFeature>().games.empty());
}

#ifdef __linux__
// A bridge server outlives the launcher: neither it nor the game may hold the download's socket, its
// part file, or a descriptor some library opened without close-on-exec.
TEST_F(GameLaunch, ChildrenStartedDuringADownloadGetOnlyTheStandardDescriptors) {
    install_java();
    install_game();
    testing::GameDataHost host;
    host.options.client.read_timeout = std::chrono::milliseconds(60000); // only the pause ends the stall
    // Stops the first part in the middle of its reply, so that the download's socket and part file
    // are both open while the children are started.
    host.server.push_fault(host.part_path_on_host(0),
                           testing::Fault{testing::FaultKind::Stall, 0, 64 * 1024, 0});
    testing::Gate stalled;
    // Set before the download thread starts, otherwise the stall could happen with nobody there to
    // open the gate.
    host.server.on_stall([&stalled] { stalled.open(); });
    SharedGameDataState job;
    StopFlag pause = make_stop_flag();
    // The thread uses the locals of this test by reference, so it has to be joined before they go
    // out of scope.
    std::thread download([&] {
        download_game_data(host.root.path(), GameDataTask{job, {}, pause}, host.endpoints, host.options);
    });
    ASSERT_TRUE(stalled.wait()) << "the download never got under way";
    // The stalled reply's first bytes are in the part file, which stays open for the rest.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The gate tells only that the server has stalled. The client may not have written the bytes
    // yet, so the file is polled for up to ten seconds.
    while (testing::file_length_or_zero_for_test(host.part_file(0)) == 0 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // On Linux a descriptor opened without O_CLOEXEC is passed on through exec by default. It
    // stays open until `launch_game` has returned, so a child that merely inherits everything
    // would list it.
    const int inheritable = ::open(root.path().c_str(), O_RDONLY); // no close-on-exec
    EXPECT_GE(inheritable, 0);

    GameLaunchOptions opts;
    opts.bridge = quick_bridge();
    launch_game(root.path(), config, opts);
    ::close(inheritable);
    // The pause comes before the release: the download then finds the flag set when its read goes
    // on, and stops instead of fetching the rest.
    pause->store(true);
    host.server.release_stalls();
    download.join();

    const auto games = testing::wait_for_records(records.path(), game_stem, 1);
    const auto bridges = testing::read_records(records.path(), java_stem);
    ASSERT_EQ(games.size(), 1u);
    ASSERT_EQ(bridges.size(), 1u);
    for (const auto& [who, run] : {std::pair{"the game", games[0]}, std::pair{"the bridge", bridges[0]}}) {
        // An empty list would pass the loop below without checking anything. Descriptors 0, 1 and
        // 2 are standard input, output and error.
        EXPECT_FALSE(run.fds.empty()) << who << " listed no descriptors";
        for (const std::string& fd : run.fds)
            EXPECT_LE(std::stoi(fd), 2) << who << " inherited " << fd;
    }
}
#endif

#ifndef _WIN32
// Links go to the desktop's opener (xdg-open here), found on PATH like any other program.
TEST_F(LaunchFixture, LinksAndTheSaveFolderGoToTheDesktopOpener) {
    testing::TempDir bin;
    testing::install_child_recorder(bin / "xdg-open");
    // PATH holds only this folder, so the recorder is found in place of a real xdg-open.
    testing::ScopedEnv path("PATH", bin.path().string());

    // `&` and `$(x)` mean something to a shell. The link must arrive as one unchanged argument,
    // which it would not if a shell read it on the way.
    const std::string url = "https://orvel-port.example/download/?a=1&b=$(x)";
    open_url(url);
    open_save_folder(root.path());
    auto runs = testing::wait_for_records(records.path(), "xdg-open", 2);
    ASSERT_EQ(runs.size(), 2u);
    // The two openers run as separate processes and may record in either order, so the arguments
    // are compared without regard to order.
    std::vector<std::vector<std::string>> args = {runs[0].args, runs[1].args};
    EXPECT_THAT(
        args, ::testing::UnorderedElementsAre(std::vector<std::string>{url},
                                              std::vector<std::string>{path_to_utf8(root / "build" / "fs")}));
}
#endif

} // namespace
} // namespace launcher
