// The update controls of the main window, driven through the headless GUI harness.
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
    // Taken before the click, so the comparison at the end holds whatever the state was at start.
    const GameDataState before = gui.app().feature<GameDataFeature>().jobs.snapshot();
    // No answer was set for the dialog, which stands for the user cancelling it.
    gui.click_control("card2_apk");

    EXPECT_EQ(gui.window_calls().dialog_titles, std::vector<std::string>{"Select New ORVEL-MIXAL APK"});
    EXPECT_EQ(gui.app().install().config.apk_path, DEFAULT_APK_PATH);
    EXPECT_FALSE(std::filesystem::exists(config_path(gui.root())));
    EXPECT_EQ(gui.app().feature<GameDataFeature>().jobs.snapshot().phase, before.phase);
    EXPECT_EQ(gui.app().feature<GameDataFeature>().jobs.snapshot().status, before.status);
}

TEST(SelectApkAndRebuild, AFileThatIsNoApkIsRefusedAndNeverBecomesTheChosenApk) {
    GuiHarness gui;
    // The name ends in .apk, so the refusal has to come from the content and not from the
    // extension.
    testing::write_file(gui.root() / "x.apk", "a text file named like an APK");
    gui.frame();
    gui.answer_dialogs_with({gui.root() / "x.apk"});
    gui.click_control("card2_apk");
    gui.frames(2);
    EXPECT_EQ(gui.app().install().config.apk_path, DEFAULT_APK_PATH);
    EXPECT_FALSE(std::filesystem::exists(config_path(gui.root())));
    // The failure lands in the rebuild's own state, and its text names the entry that was looked
    // for.
    EXPECT_EQ(gui.app().feature<UpdatesFeature>().rebuild.snapshot(),
              (RebuildState{RebuildPhase::Failed, "", "Not an APK: x.apk has no lib/arm64-v8a/libapp.so"}));
    EXPECT_EQ(gui.app().feature<GameDataFeature>().jobs.snapshot().phase, GameDataPhase::idle())
        << "the game data's card stays";
    EXPECT_FALSE(std::filesystem::exists(gui.root() / "apk_lib"));
}

TEST(SelectApkAndRebuild, AFailedRebuildLeavesAnInstalledGameStartable) {
    GuiHarness gui;
    testing::write_file(gui.root() / "x.apk", "not an APK");
    // Sets the state of an installed game by hand, before the first frame is drawn from it.
    gui.app().feature<GameDataFeature>().jobs.publish(
        [](GameDataState& s) { s.phase = GameDataPhase::ready(); });
    gui.frame();
    gui.answer_dialogs_with({gui.root() / "x.apk"});
    gui.click_control("card2_apk");
    gui.frame();
    // The failure and the start button stand side by side: the message goes to card_failure, while
    // hero_cta keeps its label and its click still starts the game.
    EXPECT_EQ(gui.control_label("hero_cta"), "START GAME");
    EXPECT_EQ(gui.control_label("card_failure"), "Not an APK: x.apk has no lib/arm64-v8a/libapp.so");
    EXPECT_EQ(gui.click_control("hero_cta"), std::vector<Click>{LaunchClick::StartGame});
}

TEST(PatchNotesPanel, TheWebLinkPointsAtTheRightEndOfTheHeader) {
    GuiHarness gui;
    gui.move_mouse(362, 342);
    // ImGui picks the cursor anew in each frame, so a mouse move shows in it only after frames
    // have run. Both points lie on the same row, y 342; only x differs, 362 on the link and 250
    // beside it.
    gui.frames(2);
    EXPECT_EQ(gui.cursor(), ImGuiMouseCursor_Hand);
    gui.move_mouse(250, 342); // the header between title and link is no link
    gui.frames(2);
    EXPECT_EQ(gui.cursor(), ImGuiMouseCursor_Arrow);
}

} // namespace
} // namespace launcher
