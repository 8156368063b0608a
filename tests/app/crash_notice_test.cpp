/*
 * Crashes a child launcher in a root folder, then runs the GUI harness on that folder to check
 * that the failure card shows the crash notice and later drops it.
 */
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
    EXPECT_EQ(gui.control_label("card_failure"), crash_notice_text());
    EXPECT_EQ(crash_notice_text(),
              "The launcher closed unexpectedly last time — a report is in build/logs/launcher.log");
    // One second past the notice's time, so the next frame must leave the card out.
    gui.app().fix_clock(gui.app().frame_clock() + MainWindowState::CRASH_NOTICE_SECONDS + 1);
    gui.frame();
    EXPECT_FALSE(gui.drew_control("card_failure"));
    EXPECT_FALSE(take_crash_notice(gui.root())) << "the next start has nothing to tell";
}

} // namespace
} // namespace launcher
