#include "app/main_card_model.h"
#include "core/launcher_log.h"
#include "support/crash_child.h"
#include "support/gui_harness.h"

#include <gtest/gtest.h>

namespace launcher {
namespace {

void crash_a_launcher_at(const std::filesystem::path& root) {
    auto status = testing::crash_a_child_at(root, "segv");
    ASSERT_TRUE(status) << status.error();
    ASSERT_NE(*status, 0);
}

TEST(CrashNotice, TheStartAfterACrashSaysSoOnTheCardOnce) {
    testing::GuiHarness gui(crash_a_launcher_at);
    gui.frame();
    const auto card = [&gui] {
        return main_card_model(gui.app().game_data.jobs.snapshot(), {}, gui.app().current_notice()).failure;
    };
    EXPECT_EQ(card(), crash_notice_text());
    EXPECT_EQ(crash_notice_text(),
              "The launcher closed unexpectedly last time — a report is in build/logs/launcher.log");
    gui.app().fixed_clock = gui.app().frame_clock() + LauncherApp::CRASH_NOTICE_SECONDS + 1;
    EXPECT_FALSE(card());
    EXPECT_FALSE(take_crash_notice(gui.root())) << "the next start has nothing to tell";
}

} // namespace
} // namespace launcher
