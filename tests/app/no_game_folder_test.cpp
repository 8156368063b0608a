// No build.py near the launcher and no built-in folder: the main card says so and nothing is written.
#include "app/main_card_model.h"
#include "app/options_menu_model.h"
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
    explicit InFolder(const std::filesystem::path& dir) : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~InFolder() { std::filesystem::current_path(previous_); }

  private:
    std::filesystem::path previous_;
};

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
    EXPECT_EQ(locate_install_root_from(tmp / "game" / "bin" / "launcher", tmp / "builtin"), tmp / "game");
    EXPECT_EQ(locate_install_root_from(tmp / "elsewhere" / "launcher", tmp / "builtin"), tmp / "builtin");
    EXPECT_EQ(locate_install_root_from(std::nullopt, tmp / "builtin"), tmp / "builtin");
    EXPECT_EQ(locate_install_root_from(tmp / "elsewhere" / "launcher", tmp / "missing"), std::nullopt);
    testing::write_file(tmp / "a file", "");
    EXPECT_EQ(locate_install_root_from(tmp / "elsewhere" / "launcher", tmp / "a file"), std::nullopt);
}

TEST(NoGameFolder, EveryControlThatWouldWriteShowsWhyInstead) {
    TempDir work;
    InFolder in(work.path());
    GuiHarness gui({}, [](AppContext& ctx) {
        ctx.install_root.reset();
        ctx.locate_install_root = [] { return std::optional<std::filesystem::path>(); };
    });
    LauncherApp& app = gui.app();
    ASSERT_TRUE(app.install.folder_missing);
    gui.answer_dialogs_with({work / "chosen.apk"});
    const auto shows_why = [&](const char* after) {
        const GameDataState job = app.game_data.jobs.snapshot();
        EXPECT_EQ(main_card_model(job).failure, std::optional<std::string>(GAME_FOLDER_MISSING)) << after;
        EXPECT_EQ(main_card_model(job).label, "DOWNLOAD") << after;
    };
    gui.frame();
    shows_why("start");

    gui.click_control("hero_cta"); // DOWNLOAD
    shows_why("DOWNLOAD");
    for (const char* control : {"import_link", "side_net", "card2_apk", "top_codes", "top_cal"})
        gui.click_control(control);
    EXPECT_TRUE(app.install.config.offline_mode) << "the switch flips in memory; the file is not written";
    EXPECT_FALSE((app.overlay == Overlay::Codes));
    EXPECT_FALSE((app.overlay == Overlay::Calendar));
    const auto entries = menu_entries(false, GameDataPhaseKind::Failed);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // A background video is only a setting, and settings are not saved without a folder.
        if (entries[i].action == MainAction::ChangeVideo) continue;
        gui.click_control("cta_menu");
        ASSERT_TRUE(app.menu_open);
        gui.frame(); // the menu is drawn from the next frame on
        gui.click_control("mitem" + std::to_string(i));
        shows_why(entries[i].label);
    }
    EXPECT_TRUE(gui.window_calls().dialog_titles.empty()) << "no file dialog for a folder that is not there";
    EXPECT_TRUE(gui.window_calls().opened.empty());
    EXPECT_EQ(everything_in(work.path()), std::vector<std::filesystem::path>{});
}

} // namespace
} // namespace launcher
