// The update controls of the main window, driven through the headless GUI harness.
#include "app/main_card_model.h"
#include "core/config.h"
#include "support/gui_harness.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace launcher {
namespace {

using testing::GuiHarness;

TEST(SelectApkAndRebuild, TheApkCardAsksForAnApkAndACancelChangesNothing) {
    GuiHarness gui;
    gui.frame();
    const GameDataState before = gui.app().game_data.jobs.snapshot();
    gui.click_control("card2_apk");

    EXPECT_EQ(gui.window_calls().dialog_titles, std::vector<std::string>{"Select New ORVEL-MIXAL APK"});
    EXPECT_EQ(gui.app().install.config.apk_path, DEFAULT_APK_PATH);
    EXPECT_FALSE(std::filesystem::exists(config_path(gui.root())));
    EXPECT_EQ(gui.app().game_data.jobs.snapshot().phase, before.phase);
    EXPECT_EQ(gui.app().game_data.jobs.snapshot().status, before.status);
}

TEST(SelectApkAndRebuild, AFileThatIsNoApkIsRefusedAndNeverBecomesTheChosenApk) {
    GuiHarness gui;
    testing::write_file(gui.root() / "x.apk", "a text file named like an APK");
    gui.frame();
    gui.answer_dialogs_with({gui.root() / "x.apk"});
    gui.click_control("card2_apk");
    gui.frames(2);
    EXPECT_EQ(gui.app().install.config.apk_path, DEFAULT_APK_PATH);
    EXPECT_FALSE(std::filesystem::exists(config_path(gui.root())));
    EXPECT_EQ(gui.app().updates.rebuild.snapshot(),
              (RebuildState{RebuildPhase::Failed, "", "Not an APK: x.apk has no lib/arm64-v8a/libapp.so"}));
    EXPECT_EQ(gui.app().game_data.jobs.snapshot().phase, GameDataPhase::idle())
        << "the game data's card stays";
    EXPECT_FALSE(std::filesystem::exists(gui.root() / "apk_lib"));
}

TEST(SelectApkAndRebuild, AFailedRebuildLeavesAnInstalledGameStartable) {
    GuiHarness gui;
    testing::write_file(gui.root() / "x.apk", "not an APK");
    gui.app().game_data.jobs.publish([](GameDataState& s) { s.phase = GameDataPhase::ready(); });
    gui.frame();
    gui.answer_dialogs_with({gui.root() / "x.apk"});
    gui.click_control("card2_apk");
    gui.frame();
    const MainCardModel card = main_card_model(gui.app().game_data.jobs.snapshot(),
                                               gui.app().updates.rebuild.snapshot(),
                                               gui.app().install.game_files->standing_refusal());
    EXPECT_EQ(card.label, "START GAME");
    EXPECT_EQ(card.action, MainAction::LaunchGame);
    EXPECT_EQ(card.failure, "Not an APK: x.apk has no lib/arm64-v8a/libapp.so");
}

TEST(PatchNotesPanel, TheWebLinkPointsAtTheRightEndOfTheHeader) {
    GuiHarness gui;
    gui.move_mouse(362, 342);
    gui.frames(2);
    EXPECT_EQ(gui.cursor(), ImGuiMouseCursor_Hand);
    gui.move_mouse(250, 342); // the header between title and link is no link
    gui.frames(2);
    EXPECT_EQ(gui.cursor(), ImGuiMouseCursor_Arrow);
}

} // namespace
} // namespace launcher
