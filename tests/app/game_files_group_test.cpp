// The jobs that end in the game's files take turns: while a download runs or stands paused, a
// repair, an import or a rebuild runs, every other start is refused with the holder's reason, and the
// holder goes on as it was.
#include "gamedata/game_data_feature.h"
#include "support/game_data_fixture.h"
#include "support/gui_harness.h"
#include "support/local_server.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace launcher {
namespace {

using testing::GuiHarness;

enum class Holder { Download, PausedDownload, Repair, Import, Rebuild };
enum class Attempt { Rebuild, Repair, Import };

const char* holder_name(Holder h) {
    switch (h) {
    case Holder::Download:
        return "download running";
    case Holder::PausedDownload:
        return "download paused";
    case Holder::Repair:
        return "repair running";
    case Holder::Import:
        return "import running";
    case Holder::Rebuild:
        break;
    }
    return "rebuild running";
}

const char* attempt_name(Attempt a) {
    return a == Attempt::Rebuild ? "rebuild" : a == Attempt::Repair ? "repair" : "import";
}

// Holds a harness, a download host and whatever keeps the holder's job from ending until release().
class HeldJob {
  public:
    explicit HeldJob(Holder holder) : holder_(holder) {
        if (holder == Holder::Repair) {
            host_.server.push_fault(host_.part_path_on_host(0),
                                    testing::Fault{testing::FaultKind::Stall, 0, 1000, 0});
        } else {
            host_.server.push_fault(host_.part_path_on_host(1),
                                    testing::Fault{testing::FaultKind::Stall, 0, 64 * 1024, 0});
        }
        host_.server.on_stall([this] { stalled_ = true; });
        gui_ = std::make_unique<GuiHarness>(std::function<void(const std::filesystem::path&)>{},
                                            [this](AppContext& ctx) {
                                                ctx.install_root = host_.root.path();
                                                ctx.endpoints.download_base = host_.server.base_url();
                                            });
        gui_->frame();
    }

    GuiHarness& gui() { return *gui_; }
    LauncherApp& app() { return gui_->app(); }
    testing::GameDataHost& host() { return host_; }

    // Starts the holder's job the way the player does and waits until it holds.
    void start() {
        LauncherApp& a = app();
        switch (holder_) {
        case Holder::Download:
        case Holder::PausedDownload:
            ASSERT_EQ(gui_->click_control("hero_cta"), (std::vector<Click>{Click(GameDataClick::Download)}));
            ASSERT_TRUE(testing::eventually([&] { return stalled_.load(); }));
            if (holder_ == Holder::Download) break;
            gui_->click_control("hero_cta"); // PAUSE
            host_.server.release_stalls();
            ASSERT_TRUE(frames_until([&] {
                return phase() == GameDataPhaseKind::Paused && !a.feature<GameDataFeature>().jobs.running();
            }));
            break;
        case Holder::Repair:
            open_menu_entry(0);
            ASSERT_TRUE(testing::eventually([&] { return stalled_.load(); }));
            ASSERT_TRUE(frames_until([&] { return phase() == GameDataPhaseKind::Repairing; }));
            break;
        case Holder::Import: {
            // The chosen file is a pipe: the import blocks opening it until the test writes to it.
            pipe_ = host_.root.path() / "held.zip";
            ASSERT_EQ(mkfifo(pipe_.c_str(), 0600), 0);
            gui_->answer_dialogs_with({pipe_});
            open_menu_entry(1);
            ASSERT_TRUE(a.feature<GameDataFeature>().jobs.running());
            ASSERT_TRUE(frames_until([&] { return phase() == GameDataPhaseKind::Extracting; }));
            gui_->answer_dialogs_with({});
            break;
        }
        case Holder::Rebuild:
            // The rebuild's own slot, held open by the test instead of a build script.
            ASSERT_TRUE(a.feature<UpdatesFeature>().rebuild.try_start(
                [](RebuildState& s) { s.phase = RebuildPhase::Rebuilding; },
                [gate = rebuild_gate_] { gate->wait(); }));
            break;
        }
    }

    void release() {
        LauncherApp& a = app();
        host_.server.release_stalls();
        rebuild_gate_->open();
        ASSERT_TRUE(frames_until([&] {
            // The import may open the chosen file more than once (one reader of the directory, then
            // another where the first gives up): each open waiting on the pipe gets an empty file.
            if (!pipe_.empty())
                if (const int fd = ::open(pipe_.c_str(), O_WRONLY | O_NONBLOCK); fd >= 0) ::close(fd);
            return !a.feature<GameDataFeature>().jobs.running() &&
                   !a.feature<UpdatesFeature>().rebuild.running();
        }));
    }

    void open_menu_entry(int i) {
        gui_->click_control("cta_menu");
        gui_->frame();
        gui_->click_control("mitem" + std::to_string(i));
    }

    GameDataPhaseKind phase() { return app().feature<GameDataFeature>().jobs.snapshot().phase.kind; }

    bool frames_until(const std::function<bool()>& condition) {
        return testing::eventually([&] {
            gui_->frame();
            return condition();
        });
    }

  private:
    Holder holder_;
    testing::GameDataHost host_;
    std::atomic<bool> stalled_{false};
    std::unique_ptr<GuiHarness> gui_;
    std::filesystem::path pipe_;
    std::shared_ptr<testing::Gate> rebuild_gate_ = std::make_shared<testing::Gate>();
};

std::string part_bytes(const std::filesystem::path& p) {
    return std::filesystem::exists(p) ? testing::read_file(p) : std::string();
}

TEST(GameFilesGroup, EachHolderRefusesTheOtherJobsWithItsReason) {
    struct Case {
        Holder holder;
        std::string reason;
    };
    const Case cases[] = {
        {Holder::Download, GAME_DATA_INSTALLING_TEXT}, {Holder::PausedDownload, GAME_DATA_PAUSED_TEXT},
        {Holder::Repair, GAME_DATA_REPAIRING_TEXT},    {Holder::Import, GAME_DATA_INSTALLING_TEXT},
        {Holder::Rebuild, REBUILD_RUNNING_TEXT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(holder_name(c.holder));
        HeldJob held(c.holder);
        held.start();
        if (HasFatalFailure()) return;
        LauncherApp& app = held.app();
        GuiHarness& gui = held.gui();
        gui.answer_dialogs_with({held.host().root.path() / "chosen.zip"});
        const std::size_t dialogs = gui.window_calls().dialog_titles.size();
        const GameDataState before = app.feature<GameDataFeature>().jobs.snapshot();
        const std::string parts_before =
            part_bytes(held.host().part_file(0)) + part_bytes(held.host().part_file(1));

        for (Attempt attempt : {Attempt::Rebuild, Attempt::Repair, Attempt::Import}) {
            SCOPED_TRACE(attempt_name(attempt));
            if (attempt == Attempt::Rebuild) {
                gui.click_control("card2_apk");
            } else {
                held.open_menu_entry(attempt == Attempt::Repair ? 0 : 1);
            }
            gui.frame();
            EXPECT_EQ(gui.window_calls().dialog_titles.size(), dialogs) << "a refused start asks for no file";
            EXPECT_EQ(app.install().game_files->standing_refusal(), c.reason);
            EXPECT_EQ(gui.control_label("card_failure"), c.reason) << "the card says why";
            // The holder goes on as it was.
            EXPECT_EQ(app.feature<GameDataFeature>().jobs.snapshot().phase, before.phase);
            EXPECT_EQ(app.feature<UpdatesFeature>().rebuild.running(), c.holder == Holder::Rebuild);
        }
        if (c.holder == Holder::PausedDownload) {
            // Nothing touched the paused download's parts; RESUME carries it on to an install
            // identical to the host's archive, and the refusal goes with it.
            EXPECT_FALSE(app.feature<GameDataFeature>().jobs.running());
            EXPECT_EQ(part_bytes(held.host().part_file(0)) + part_bytes(held.host().part_file(1)),
                      parts_before);
            EXPECT_EQ(gui.click_control("hero_cta"), (std::vector<Click>{Click(GameDataClick::Resume)}));
            EXPECT_FALSE(app.install().game_files->standing_refusal());
            ASSERT_TRUE(held.frames_until([&] {
                return held.phase() == GameDataPhaseKind::Ready &&
                       !app.feature<GameDataFeature>().jobs.running() &&
                       app.install().config.game_data_installed;
            }));
            EXPECT_TRUE(held.host().installed());
        }
        held.release();
        EXPECT_FALSE(app.install().game_files->standing_refusal()) << "nothing holds any more";
    }
}

// A job body that throws ends that job Failed with the exception's text: the launcher keeps running,
// the card shows the failure and offers the download again.
TEST(GameFilesGroup, AJobBodyThatThrowsFailsItsJob) {
    GuiHarness gui;
    LauncherApp& app = gui.app();
    gui.frame();
    ASSERT_TRUE(app.feature<GameDataFeature>().jobs.try_start(
        [](GameDataState& s) { s.phase = GameDataPhase::extracting(); },
        [] {
            throw std::filesystem::filesystem_error("cannot open", std::make_error_code(std::errc::io_error));
        }));
    ASSERT_TRUE(testing::eventually([&] {
        gui.frame();
        return !app.feature<GameDataFeature>().jobs.running();
    }));
    const GameDataState end = app.feature<GameDataFeature>().jobs.snapshot();
    ASSERT_TRUE(end.phase.is(GameDataPhaseKind::Failed));
    EXPECT_TRUE(end.phase.failure.starts_with("Unexpected error: ")) << end.phase.failure;
    EXPECT_NE(end.phase.failure.find("cannot open"), std::string::npos) << end.phase.failure;
    gui.frames(2); // and the window goes on drawing
    EXPECT_EQ(gui.control_label("card_failure"), end.phase.failure);
    EXPECT_EQ(gui.click_control("hero_cta"), std::vector<Click>{GameDataClick::Download});
}

} // namespace
} // namespace launcher
