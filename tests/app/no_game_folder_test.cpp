// No build.py near the launcher and no built-in folder: the main card says so and nothing is written.
#include "app/main_window/regions.h"
#include "core/config.h"
#include "support/gui_harness.h"

#include <gtest/gtest.h>

namespace launcher {
namespace {

using testing::GuiHarness;
using testing::TempDir;

// The launcher's working folder for one test: the built-in root's name is relative here.
class InFolder {
  public:
    // The old folder is stored in the initialiser list, before the change in the body.
    explicit InFolder(const std::filesystem::path& dir) : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    // Declared after the TempDir in the test, this object is destroyed first, so the process has
    // left the folder before it is removed.
    ~InFolder() { std::filesystem::current_path(previous_); }

  private:
    std::filesystem::path previous_;
};

// Lists files and folders at any depth, so even an empty folder counts as something written.
std::vector<std::filesystem::path> everything_in(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> found;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        found.push_back(e.path());
    return found;
}

TEST(NoGameFolder, LocatedOnlyWhereBuildPyOrTheBuiltInFolderIs) {
    TempDir tmp;
    testing::write_file(tmp / "game" / "build.py", "");
    std::filesystem::create_directories(tmp / "builtin");
    // The search climbs from the launcher's path: build.py lies two levels up, in game, and wins
    // although the built-in folder exists too.
    EXPECT_EQ(locate_install_root_from(tmp / "game" / "bin" / "launcher", tmp / "builtin"), tmp / "game");
    EXPECT_EQ(locate_install_root_from(tmp / "elsewhere" / "launcher", tmp / "builtin"), tmp / "builtin");
    // Without a known launcher path there is nothing to climb from, and the built-in folder is the
    // only choice left.
    EXPECT_EQ(locate_install_root_from(std::nullopt, tmp / "builtin"), tmp / "builtin");
    EXPECT_EQ(locate_install_root_from(tmp / "elsewhere" / "launcher", tmp / "missing"), std::nullopt);
    testing::write_file(tmp / "a file", "");
    // The built-in root has to be a folder; a plain file with that name does not count.
    EXPECT_EQ(locate_install_root_from(tmp / "elsewhere" / "launcher", tmp / "a file"), std::nullopt);
}

TEST(NoGameFolder, EveryControlThatWouldWriteShowsWhyInstead) {
    TempDir work;
    InFolder in(work.path());
    // Clears the root and replaces the lookup before the app is built, so neither its start nor a
    // later search finds a folder.
    GuiHarness gui({}, [](AppContext& ctx) {
        ctx.install_root.reset();
        ctx.locate_install_root = [] { return std::optional<std::filesystem::path>(); };
    });
    LauncherApp& app = gui.app();
    ASSERT_TRUE(app.install().folder_missing);
    gui.answer_dialogs_with({work / "chosen.apk"});
    // The reason must stay on the card, and the main button must still read DOWNLOAD, which shows
    // that no job took over the card.
    const auto shows_why = [&](const std::string& after) {
        gui.frame();
        EXPECT_EQ(gui.control_label("card_failure"), GAME_FOLDER_MISSING) << after;
        EXPECT_EQ(gui.control_label("hero_cta"), "DOWNLOAD") << after;
    };
    gui.frame();
    shows_why("start");

    gui.click_control("hero_cta"); // DOWNLOAD
    shows_why("DOWNLOAD");
    // Clicked one after another in the same window; the refused overlays must stay closed, or they
    // would cover later controls.
    for (const char* control : {"import_link", "side_net", "card2_apk", "top_codes", "top_cal"})
        gui.click_control(control);
    EXPECT_TRUE(app.install().config.offline_mode) << "the switch flips in memory; the file is not written";
    EXPECT_FALSE((app.overlay_open<CodesFeature>()));
    EXPECT_FALSE((app.overlay_open<CalendarFeature>()));
    gui.click_control("cta_menu");
    gui.frame(); // the menu is drawn from the next frame on
    const std::vector<std::string> entries = gui.labels_of("mitem");
    ASSERT_EQ(entries.size(), 6u);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // A background video is only a setting, and settings are not saved without a folder.
        if (entries[i] == "Change Video (.mp4)") continue;
        // An entry closes the menu when clicked, while the skipped one leaves it open, so it is
        // reopened only when needed.
        if (!app.main_window().menu_open) gui.click_control("cta_menu");
        ASSERT_TRUE(app.main_window().menu_open);
        gui.frame();
        gui.click_control("mitem" + std::to_string(i));
        shows_why(entries[i]);
    }
    EXPECT_TRUE(gui.window_calls().dialog_titles.empty()) << "no file dialog for a folder that is not there";
    EXPECT_TRUE(gui.window_calls().opened.empty());
    // Checked last, so it covers every click above, relative paths included, because the working
    // folder is this one.
    EXPECT_EQ(everything_in(work.path()), std::vector<std::filesystem::path>{});
}

} // namespace
} // namespace launcher
