// The background video in the launcher: which file plays at start, its frames becoming the
// "mp4_bg" texture, switching videos and static art, and holding still while a game runs.
#include "core/config.h"
#include "platform/process.h"
#include "support/child_record.h"
#include "support/gui_harness.h"
#include "support/video_file.h"
#include "video/background_video.h"

#include <gtest/gtest.h>

#include <thread>

namespace launcher {
namespace {

using namespace std::chrono_literals;
using testing::GuiHarness;

TEST(StartupVideo, FirstExistingOfChosenBuiltInAndInstallRoot) {
    // The chosen and the built-in file lie outside the install root, so bg.mp4 is the only one
    // that can be found through the root.
    testing::TempDir root;
    testing::TempDir elsewhere;
    const std::string chosen = (elsewhere / "chosen.mov").string();
    const std::string builtin = (elsewhere / "builtin.mp4").string();
    const std::string in_root = (root / "bg.mp4").string();
    struct Case {
        const char* name;
        std::vector<std::string> existing;
        std::optional<std::string> custom;
        std::optional<std::string> plays;
    };
    // The first path that exists wins, in the order chosen, built-in, bg.mp4. In the second row
    // the chosen file is set but not on disk, so builtin.mp4 plays and bg.mp4 is passed over.
    // Static art beats all three, even when they exist.
    const Case cases[] = {
        {"chosen video", {chosen, builtin, in_root}, chosen, chosen},
        {"chosen one missing: the built-in", {builtin, in_root}, chosen, builtin},
        {"chosen one missing, no built-in: bg.mp4 (the setting keeps its path)", {in_root}, chosen, in_root},
        {"none chosen", {in_root}, std::nullopt, in_root},
        {"nothing there: static art", {}, chosen, std::nullopt},
        {"static art chosen", {chosen, builtin, in_root}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        // Files left by the row before would be found again and change the result. Removing a file
        // that is not there is no error.
        for (const auto& f : {chosen, builtin, in_root})
            std::filesystem::remove(f);
        // One letter of content is enough, since the choice asks only whether a file exists.
        for (const auto& f : c.existing)
            testing::write_file(f, "x");
        LauncherConfig config;
        config.custom_bg_video = c.custom;
        // The switch hangs on the row's name, so renaming that row here or there turns it off, and
        // builtin.mp4 would be picked. The string_view makes this a comparison of text and not of
        // pointers.
        config.static_bg_art = std::string_view(c.name) == "static art chosen";
        EXPECT_EQ(startup_video_path(config, root.path(), builtin), c.plays) << c.name;
    }
}

// Texture calls as the GL would take them, recorded.
struct TextureLog {
    std::vector<std::pair<int, int>> writes; // size of every image written
    int frees = 0;
};

// Returns the hook that the harness runs on the app's context. It replaces both texture calls, so
// no graphics device is needed. The lambdas hold the log by shared pointer, so it stays valid for
// as long as either the fixture or a launcher uses it.
std::function<void(AppContext&)> record_textures(const std::shared_ptr<TextureLog>& log) {
    return [log](AppContext& ctx) {
        ctx.write_texture = [log](std::optional<ui_kit::Texture>& t, const std::uint8_t* rgba, int w, int h) {
            EXPECT_NE(rgba, nullptr);
            // The id is made up and must never be used for drawing. Later writes keep it and
            // change only the size, as when a 320 × 180 video gives way to one of 256 × 144.
            if (!t) t = ui_kit::Texture{reinterpret_cast<ImTextureID>(std::uintptr_t{0x51}), w, h};
            t->width = w;
            t->height = h;
            log->writes.emplace_back(w, h);
            return true;
        };
        ctx.release_texture = [log](ui_kit::Texture& t) {
            ++log->frees;
            // Only the id can be cleared here; emptying the optional that holds the texture is
            // left to the caller.
            t.id = nullptr;
        };
    };
}

// Frames at about the real pace until `done` holds or the deadline passes.
bool frames_until(GuiHarness& gui, const std::function<bool()>& done, std::chrono::seconds limit = 20s) {
    // The condition is checked after a frame has been drawn, so state changed by that frame
    // counts. With a condition that never holds this simply runs frames for the given time, and
    // the false it returns then is no failure.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        gui.frame();
        if (done()) return true;
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

// Each test gets its own folder of videos and its own texture log. The log is shared by all
// launchers started within one test, so their writes and frees add up unless they are cleared in
// between.
class BackgroundVideo : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::VideoSpec small;
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // its videos.
        ASSERT_EQ(testing::write_test_video(videos / "bg.mp4", small), "");
        testing::VideoSpec other;
        // Not the size of bg.mp4, so the size of a written image tells which video it came from.
        other.width = 256;
        other.height = 144;
        ASSERT_EQ(testing::write_test_video(videos / "other.mkv", other), "");
        testing::write_file(videos / "notes.mp4", "not a video");
    }

    // A launcher whose install root holds bg.mp4, with its video texture written once.
    std::unique_ptr<GuiHarness> launcher_with_bg_mp4() {
        // bg.mp4 must be in the root before the app starts: the startup video is picked while the
        // harness is being built, and the handle is checked below before any frame is drawn.
        auto gui = std::make_unique<GuiHarness>(
            [this](const std::filesystem::path& root) {
                std::filesystem::copy_file(videos / "bg.mp4", root / "bg.mp4");
            },
            record_textures(textures));
        // EXPECT and not ASSERT, because the fatal form works only in functions that return void.
        // A caller therefore goes on even if this failed.
        EXPECT_TRUE(gui->app().feature<VideoFeature>().handle) << "bg.mp4 plays from the start";
        // Frames are decoded in real time on another thread, so their arrival has to be waited
        // for. Three writes show that the picture moves and is not just the first frame.
        EXPECT_TRUE(frames_until(*gui, [&] { return textures->writes.size() >= 3; }));
        return gui;
    }

    void open_paths_tab(GuiHarness& gui) {
        // The tabs can be clicked only once a frame has drawn the opened settings.
        gui.app().feature<SettingsFeature>().open = true;
        gui.frame();
        gui.click_control("stab2");
    }

    testing::TempDir videos;
    std::shared_ptr<TextureLog> textures = std::make_shared<TextureLog>();
};

TEST_F(BackgroundVideo, BgMp4PlaysAndStaticArtBringsBackTheStillArt) {
    auto gui = launcher_with_bg_mp4();
    LauncherApp& app = gui->app();
    // One texture, created with the first frame and written again in place for every new one.
    ASSERT_TRUE(app.feature<VideoFeature>().texture);
    EXPECT_EQ(app.feature<VideoFeature>().texture->width, 320);
    EXPECT_EQ(app.feature<VideoFeature>().texture->height, 180);
    // Three images were written from three different frames, so the number is at least 3. It may
    // be higher, since the decoder can publish more than one frame between two frames of the
    // window.
    EXPECT_GE(app.feature<VideoFeature>().last_seq, 3u);

    open_paths_tab(*gui);
    gui->click_control("STATIC ART");
    EXPECT_FALSE(app.feature<VideoFeature>().handle);
    EXPECT_FALSE(app.feature<VideoFeature>().texture);
    EXPECT_EQ(textures->frees, 1);
    // The missing path does not by itself mean static art: without the static_bg_art switch, the
    // next start would fall back to the built-in video or bg.mp4.
    EXPECT_EQ(parse_config(testing::read_file(config_path(gui->root())))->custom_bg_video, std::nullopt);
    gui->frame();
    EXPECT_FALSE(gui->drew_control("STATIC ART")) << "offered only while a video plays";
    EXPECT_TRUE(app.feature<SettingsFeature>().open);
}

TEST_F(BackgroundVideo, StaticArtIsRememberedUntilAVideoIsChosen) {
    std::string saved;
    {
        auto gui = launcher_with_bg_mp4();
        open_paths_tab(*gui);
        gui->click_control("STATIC ART");
        // Only the text of the settings is carried over, as each harness has an install root of
        // its own.
        saved = testing::read_file(config_path(gui->root()));
    }
    // Puts bg.mp4 and the given settings into a new root before the app reads them, as a second
    // start would find them.
    const auto restart = [&](const std::string& config_text) {
        return std::make_unique<GuiHarness>(
            [&](const std::filesystem::path& root) {
                std::filesystem::copy_file(videos / "bg.mp4", root / "bg.mp4");
                testing::write_file(config_path(root), config_text);
            },
            record_textures(textures));
    };
    // The log still holds the first launcher's writes; without this the check for no writes below
    // would fail.
    textures->writes.clear();
    auto gui = restart(saved);
    EXPECT_FALSE(gui->app().feature<VideoFeature>().handle) << "bg.mp4 is there, but static art was chosen";
    gui->frames(5);
    EXPECT_TRUE(textures->writes.empty());

    open_paths_tab(*gui);
    gui->answer_dialogs_with({videos / "other.mkv"});
    gui->click_control("CHANGE VIDEO (.MP4)");
    EXPECT_TRUE(gui->app().feature<VideoFeature>().handle);
    const LauncherConfig changed = load_config_file(gui->root()).config;
    // Choosing a video has to clear the switch as well as save the path. Left on, it would win
    // over the path at the next start.
    EXPECT_FALSE(changed.static_bg_art);
    EXPECT_EQ(changed.custom_bg_video, (videos / "other.mkv").string());
    // Starts once more from the saved settings, which shows that the choice lasts and not only the
    // running video.
    EXPECT_TRUE(restart(config_to_text(changed))->app().feature<VideoFeature>().handle);
}

TEST_F(BackgroundVideo, ChangeVideoKeepsTheOldPictureUntilTheNewFrameAndSavesThePath) {
    auto gui = launcher_with_bg_mp4();
    LauncherApp& app = gui->app();
    open_paths_tab(*gui);

    gui->answer_dialogs_with({}); // cancel
    gui->click_control("CHANGE VIDEO (.MP4)");
    EXPECT_EQ(gui->window_calls().dialog_titles, std::vector<std::string>{"Select Background Video (.mp4)"});
    EXPECT_FALSE(std::filesystem::exists(config_path(gui->root()))) << "a cancel changes nothing";
    ASSERT_TRUE(app.feature<VideoFeature>().handle);

    const auto other = videos / "other.mkv";
    gui->answer_dialogs_with({other});
    gui->click_control("CHANGE VIDEO (.MP4)");
    EXPECT_EQ(load_config_file(gui->root()).config.custom_bg_video, other.string());
    // A width of 256 can only come from other.mkv. The condition reads through the texture after
    // every frame, so the texture must not be emptied during the switch.
    ASSERT_TRUE(frames_until(*gui, [&] { return app.feature<VideoFeature>().texture->width == 256; }));
    EXPECT_EQ(app.feature<VideoFeature>().texture->height, 144);
    EXPECT_EQ(app.feature<VideoFeature>().texture->id, reinterpret_cast<ImTextureID>(std::uintptr_t{0x51}))
        << "the same texture";
    // Until then only the first video's frames were written.
    for (std::size_t i = 0; i + 1 < textures->writes.size(); ++i)
        EXPECT_EQ(textures->writes[i], std::make_pair(320, 180)) << i;

    // A file that does not decode: the last picture stays, and the video can still be turned off.
    gui->answer_dialogs_with({videos / "notes.mp4"});
    gui->click_control("CHANGE VIDEO (.MP4)");
    // Counted after the click, so the second of frames below must not add a single write.
    const std::size_t written = textures->writes.size();
    frames_until(
        *gui, [] { return false; }, 1s);
    EXPECT_EQ(textures->writes.size(), written);
    EXPECT_EQ(app.feature<VideoFeature>().texture->width, 256);
    EXPECT_TRUE(gui->drew_control("STATIC ART"));
}

TEST_F(BackgroundVideo, HoldsStillWhileAGameStartedHereRuns) {
    auto gui = launcher_with_bg_mp4();
    LauncherApp& app = gui->app();
    // A stand-in game that runs for a few seconds, then ends by itself.
    platform::ProcessSpec game;
    game.program = testing::child_recorder_path();
    // Four seconds outlast the roughly 1.1 seconds of waiting below, so the game is still running
    // when the pause is checked.
    game.added_env = {{"ORVEL_TEST_SLEEP_MS", "4000"}};
    auto started = platform::start_process(game);
    ASSERT_TRUE(started) << started.error();
    // Put into the list by hand, so the video sees a running game without one being started
    // through the window.
    app.feature<GameLaunchFeature>().games.push_back(*started);

    gui->frame();
    ASSERT_TRUE(app.feature<VideoFeature>().handle->paused());
    std::this_thread::sleep_for(100ms); // a frame in the decoder's hands when the pause came
    // Read after the short wait, so a frame that was already being decoded is part of the held
    // number and does not count as decoding during the pause.
    const std::uint64_t held = app.feature<VideoFeature>().handle->slot().snapshot()->seq;
    frames_until(
        *gui, [] { return false; }, 1s);
    EXPECT_EQ(app.feature<VideoFeature>().handle->slot().snapshot()->seq, held)
        << "nothing decoded while the game runs";
    ASSERT_TRUE(started->running()) << "the stand-in ended too early for the check";

    // The game keeps running while the switch is turned off and on again, so the pause must follow
    // the setting within one frame each way.
    app.install().config.pause_bg_on_play = false; // the switch decides
    gui->frame();
    EXPECT_FALSE(app.feature<VideoFeature>().handle->paused());
    app.install().config.pause_bg_on_play = true;
    gui->frame();
    EXPECT_TRUE(app.feature<VideoFeature>().handle->paused());

    // The game ends.
    EXPECT_TRUE(frames_until(
        *gui, [&] { return app.feature<VideoFeature>().handle->slot().snapshot()->seq > held + 3; }));
    EXPECT_FALSE(started->running());
    EXPECT_FALSE(app.feature<VideoFeature>().handle->paused());
    // The ended game must leave the list while frames run; if it stayed, the video would remain
    // paused.
    EXPECT_TRUE(app.feature<GameLaunchFeature>().games.empty());
}

} // namespace
} // namespace launcher
