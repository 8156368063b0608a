#include "core/launcher_log.h"

#include "core/config.h"
#include "core/install_paths.h"
#include "core/launcher_version.h"
#include "platform/files.h"
#include "support/gui_harness.h"
#include "support/log_capture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace launcher {
namespace {

using ::testing::HasSubstr;

TEST(LauncherLog, ASettingsFileKeptAsBadLeavesWhyAndWhere) {
    testing::LogCapture log;
    testing::GuiHarness gui([](const std::filesystem::path& root) {
        testing::write_file(config_path(root), R"({"installed_version": 7})");
    });
    gui.frame();
    gui.click_control("side_net"); // the offline toggle saves
    const std::string text = log.text();
    const std::string settings = platform::path_to_utf8(config_path(gui.root()));
    EXPECT_THAT(text,
                HasSubstr("settings: " + settings + " is unreadable (invalid type for `installed_version`"));
    EXPECT_THAT(text, HasSubstr("settings: the unreadable file was kept as " + settings + ".bad"));
}

TEST(LauncherLog, TheStartNamesVersionSystemAndRoot) {
    testing::TempDir root;
    start_launcher_log(root.path());
    log_window_start("llvmpipe (LLVM 15.0.6, 256 bits)", "4.5 (Compatibility Profile) Mesa 22.3.6", 1.5f);
    end_launcher_log();
    const std::string text = testing::read_file(log_dir(root.path()) / platform::LOG_FILE_NAME);
    EXPECT_THAT(text, HasSubstr("---- " + launcher_version_text() + " starting on "));
    EXPECT_THAT(text, HasSubstr("install root " + platform::path_to_utf8(root.path())));
    EXPECT_THAT(text,
                HasSubstr("window open: OpenGL 4.5 (Compatibility Profile) Mesa 22.3.6 on llvmpipe (LLVM "
                          "15.0.6, 256 bits), display scale 1.50"));
    EXPECT_THAT(text, HasSubstr("launcher closing"));
}

TEST(LauncherLog, ALogFolderThatCannotBeWrittenLeavesTheLauncherWorking) {
    testing::GuiHarness gui([](const std::filesystem::path& root) {
        testing::write_file(root / "build" / "logs", "a file where the log folder would go");
        start_launcher_log(root);
    });
    gui.frame();
    gui.click_control("side_net");
    gui.frame();
    EXPECT_TRUE(gui.app().install().config.offline_mode);
    EXPECT_EQ(testing::read_file(config_path(gui.root())), config_to_text(gui.app().install().config));
    end_launcher_log();
}

} // namespace
} // namespace launcher
