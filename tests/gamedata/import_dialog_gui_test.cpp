// The import's file dialog as the main window asks for it, driven through the headless GUI harness.
#include "support/gui_harness.h"

#include <gtest/gtest.h>

#include <memory>

namespace launcher {
namespace {

// Replaces the app's file dialog with a recorder that keeps each request's texts, extensions and
// multi-select flag and returns no paths, then clicks both import controls and checks that the two
// requests are alike and that no job has started.
struct DialogAsked {
    std::string title;
    std::string filter_name;
    std::vector<std::string> extensions;
    bool multi_select = false;
};

TEST(ImportDialog, TheLinkAndTheMenuEntryAskForTheGameDataArchiveAndACancelStartsNothing) {
    // Shared because the setup callback and the dialog it installs each hold a copy, while the
    // test reads the same vector after the clicks.
    auto asked = std::make_shared<std::vector<DialogAsked>>();
    testing::GuiHarness gui({}, [asked](AppContext& ctx) {
        ctx.file_dialog = [asked](const std::string& title, const std::string& filter_name,
                                  const std::vector<std::string>& extensions, bool multi_select) {
            asked->push_back({title, filter_name, extensions, multi_select});
            return std::vector<std::filesystem::path>{}; // cancelled
        };
    });
    gui.frame();
    gui.click_control("import_link");
    gui.click_control("cta_menu");
    gui.frame();
    gui.click_control("mitem1"); // "Import ZIP / .001-.003"
    gui.frame();

    // Stops here on a wrong count, since the loop below would pass on an empty list without
    // checking anything.
    ASSERT_EQ(asked->size(), 2u);
    for (const DialogAsked& a : *asked) {
        EXPECT_EQ(a.title, "Select ORVEL-MIXAL-game-data-v1.zip or .001 .002 .003");
        EXPECT_EQ(a.filter_name, "Game Data Archive");
        EXPECT_EQ(a.extensions, (std::vector<std::string>{"zip", "001", "002", "003"}));
        EXPECT_TRUE(a.multi_select);
    }
    EXPECT_FALSE(gui.app().feature<GameDataFeature>().jobs.running());
    EXPECT_TRUE(gui.app().feature<GameDataFeature>().jobs.snapshot().phase.is(GameDataPhaseKind::Idle));
}

} // namespace
} // namespace launcher
