// However the launcher ends (its close button, or the system ending it, which runs the same end):
// the settings being edited are saved and a running download stops as paused, its job returned.
#include "core/config.h"
#include "support/game_data_fixture.h"
#include "support/gui_harness.h"

#include <gtest/gtest.h>

#include <atomic>

namespace launcher {
namespace {

using testing::GuiHarness;

TEST(LauncherEnd, SavesTheSettingsEditAndPausesTheDownload) {
    testing::GameDataHost host;
    host.server.push_fault(host.part_path_on_host(1),
                           testing::Fault{testing::FaultKind::Stall, 0, 64 * 1024, 0});
    std::atomic<bool> stalled{false};
    host.server.on_stall([&stalled] { stalled = true; });
    GuiHarness gui({}, [&](AppContext& ctx) {
        ctx.install_root = host.root.path();
        ctx.endpoints.download_base = host.server.base_url();
    });
    gui.frame();
    gui.click_control("hero_cta");
    ASSERT_TRUE(testing::eventually([&] { return stalled.load(); }));
    ASSERT_TRUE(gui.app().feature<GameDataFeature>().jobs.running());
    gui.click_control("win_set");
    gui.frame();
    gui.click_control("UNCAPPED");
    ASSERT_FALSE(load_config_file(host.root.path()).config.fps_limit == 0) << "not saved yet";

    gui.app().shut_down();
    EXPECT_FALSE(gui.app().feature<GameDataFeature>().jobs.running()) << "the download's job has returned";
    EXPECT_TRUE(gui.app().feature<GameDataFeature>().jobs.snapshot().phase.is(GameDataPhaseKind::Paused));
    const LauncherConfig saved = load_config_file(host.root.path()).config;
    EXPECT_EQ(saved.fps_limit, 0u);
    EXPECT_FALSE(saved.vsync);
    EXPECT_FALSE(gui.app().feature<SettingsFeature>().open);
    host.server.release_stalls();
}

} // namespace
} // namespace launcher
