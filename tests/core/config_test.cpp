#include "core/config.h"

#include "support/disk_steps.h"
#include "support/gui_harness.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace launcher {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The expected text byte for byte: key order, two-space indent and no line break after the closing
// brace. In a raw string the doubled backslashes stay doubled, which is how JSON writes a single
// one.
constexpr const char* DEFAULT_FILE = R"({
  "installed_version": "1.9.62",
  "apk_path": "C:\\Users\\VESKER\\Downloads\\Apps\\ORVEL-MIXAL-1.9.62.apk",
  "offline_mode": false,
  "game_data_installed": false,
  "custom_bg_video": "C:\\Users\\VESKER\\Project\\ORVEL PORT\\bg.mp4",
  "resolution_idx": 2,
  "display_mode": 0,
  "render_scale": 100,
  "upscaler": 1,
  "fps_limit": 60,
  "vsync": true,
  "sharp_textures": true,
  "master_volume": 100,
  "mute_on_unfocus": true,
  "show_fps": false,
  "skip_intro": true,
  "pause_bg_on_play": true,
  "download_limit_mb_s": 0,
  "static_bg_art": false,
  "keep_downloaded_parts": true
})";

TEST(Config, DefaultsAreWrittenInTheExactFormat) {
    EXPECT_EQ(config_to_text(LauncherConfig{}), DEFAULT_FILE);
    LauncherConfig c;
    c.custom_bg_video.reset();
    c.offline_mode = true;
    std::string text = config_to_text(c);
    // Including the indent, comma and line break in the search pins the layout of the line as well
    // as its value.
    EXPECT_NE(text.find("  \"custom_bg_video\": null,\n"), std::string::npos);
    EXPECT_NE(text.find("  \"offline_mode\": true,\n"), std::string::npos);
    EXPECT_EQ(text.back(), '}');
}

TEST(Config, SaveThenLoadKeepsEverySetting) {
    TempDir root;
    LauncherConfig c;
    c.installed_version = "2.0.1";
    // The path is "/home/p/été.apk" spelled as UTF-8 bytes, so the test does not depend on the
    // source encoding.
    c.apk_path = "/home/p/\xC3\xA9t\xC3\xA9.apk";
    c.offline_mode = true;
    c.custom_bg_video.reset();
    c.resolution_idx = 7;
    // Above the signed 32-bit maximum of 2147483647 but within the unsigned one, so a detour
    // through a signed int would show.
    c.render_scale = 4000000000u;
    // Index values like this one and the resolution above come back as given; saving and loading
    // do not clamp them.
    c.upscaler = 9;
    c.fps_limit = 0;
    c.show_fps = true;
    c.download_limit_mb_s = 25;
    c.static_bg_art = true;
    c.keep_downloaded_parts = false;
    ASSERT_TRUE(save_config(root.path(), c).ok());
    EXPECT_EQ(testing::read_file(config_path(root.path())), config_to_text(c));
    EXPECT_EQ(load_config_file(root.path()).config, c);
    // The temporary file has been renamed into place, so nothing of it may remain.
    EXPECT_FALSE(std::filesystem::exists(root / "launcher_config.json.tmp"));
}

TEST(Config, LoadEdgeCases) {
    // The four keys a file must have. The other keys may be missing and then take a value of their
    // own, checked at the end of the loop.
    const std::string required =
        R"("installed_version": "1.9.70", "apk_path": "a.apk", "offline_mode": true, "game_data_installed": true)";
    struct Case {
        std::string name;
        std::string text;
        bool keeps_file; // false: the whole record is the defaults
    };
    // Unknown keys are tolerated, but a known key with a bad value rejects the file. 4294967296 is
    // 2^32, one more than a 32-bit unsigned value holds. In the case that is not UTF-8, C3
    // announces a two-byte character and 28 cannot be its second byte.
    const Case cases[] = {
        {"only required keys", "{" + required + "}", true},
        {"extra key", "{" + required + R"(, "window_scale": [1, 2])" + "}", true},
        {"speed limit", "{" + required + R"(, "download_limit_mb_s": 4)" + "}", true},
        {"negative speed limit", "{" + required + R"(, "download_limit_mb_s": -2)" + "}", false},
        {"fractional render_scale", "{" + required + R"(, "render_scale": 100.5)" + "}", false},
        {"negative render_scale", "{" + required + R"(, "render_scale": -1)" + "}", false},
        {"render_scale beyond u32", "{" + required + R"(, "render_scale": 4294967296)" + "}", false},
        {"key given twice", "{" + required + R"(, "vsync": true, "vsync": false)" + "}", false},
        {"missing required key",
         R"({"installed_version": "1.9.70", "apk_path": "a.apk", "offline_mode": true})", false},
        {"wrong type", "{" + required + R"(, "vsync": "yes")" + "}", false},
        {"trailing text", "{" + required + "} x", false},
        {"byte-order mark", "\xEF\xBB\xBF{" + required + "}", false},
        {"not utf-8", "{" + required + ", \"custom_bg_video\": \"\xC3\x28\"}", false},
        {"not an object", "[]", false},
    };
    for (const Case& c : cases) {
        TempDir root;
        testing::write_file(config_path(root.path()), c.text);
        LauncherConfig loaded = load_config_file(root.path()).config;
        if (!c.keeps_file) {
            // Nothing is salvaged: even the valid version "1.9.70" is given up for the default
            // one.
            EXPECT_EQ(loaded, LauncherConfig{}) << c.name;
            continue;
        }
        EXPECT_EQ(loaded.installed_version, "1.9.70") << c.name;
        EXPECT_TRUE(loaded.game_data_installed) << c.name;
        // Absent keys do not all read as their defaults: a fresh record has upscaler 1 and a video
        // path, while a file without those keys loads as 0 and no video.
        EXPECT_EQ(loaded.upscaler, 0u) << c.name << ": a missing upscaler reads 0";
        EXPECT_FALSE(loaded.custom_bg_video.has_value()) << c.name;
        EXPECT_EQ(loaded.resolution_idx, 2u) << c.name;
        EXPECT_EQ(loaded.render_scale, 100u) << c.name;
        EXPECT_TRUE(loaded.pause_bg_on_play) << c.name;
        EXPECT_EQ(loaded.download_limit_mb_s, c.name == "speed limit" ? 4u : 0u) << c.name;
        // The extra key is dropped by the next save.
        EXPECT_EQ(config_to_text(loaded).find("window_scale"), std::string::npos) << c.name;
    }
}

TEST(Config, NullVideoLoadsAbsentAndIsWrittenBackAsNull) {
    TempDir root;
    testing::write_file(
        config_path(root.path()),
        R"({"installed_version":"1","apk_path":"a","offline_mode":false,"game_data_installed":false,"custom_bg_video":null})");
    LauncherConfig c = load_config_file(root.path()).config;
    EXPECT_FALSE(c.custom_bg_video.has_value());
    EXPECT_NE(config_to_text(c).find("\"custom_bg_video\": null"), std::string::npos);
}

TEST(Config, MissingFolderOrReadOnlyFileMakesSaveFailQuietly) {
    TempDir root;
    // Saving does not create missing folders; it reports the failure through its result.
    EXPECT_FALSE(save_config(root / "no" / "such", LauncherConfig{}).ok());

    testing::write_file(config_path(root.path()), "{}");
    // On POSIX a rename needs write permission on the folder, not on the file it replaces, so
    // save_config has to respect the file's own read-only state for this to fail.
    std::filesystem::permissions(config_path(root.path()), std::filesystem::perms::owner_read);
    EXPECT_FALSE(save_config(root.path(), LauncherConfig{}).ok());
    EXPECT_EQ(testing::read_file(config_path(root.path())), "{}");
    // Write permission is given back so that the temporary folder can be removed, which Windows
    // refuses for read-only files.
    std::filesystem::permissions(config_path(root.path()), std::filesystem::perms::owner_all);
}

TEST(Config, TheNewFileIsOnTheDiskBeforeItReplacesTheOldOne) {
    using platform::DiskStep;
    TempDir root;
    testing::write_file(config_path(root.path()), "{}");
    // Must exist before the save, as it records the disk steps taken from here on.
    testing::DiskStepRecorder disk;
    LauncherConfig c;
    c.vsync = false;
    ASSERT_TRUE(save_config(root.path(), c).ok());
    // The += appends to the file name without a separator, giving "launcher_config.json.tmp".
    const auto flushed = disk.first(DiskStep::FileFlushed, fs::path(config_path(root.path())) += ".tmp");
    const auto renamed = disk.first(DiskStep::Renamed, config_path(root.path()));
    ASSERT_TRUE(flushed && renamed);
    // With the rename first, a power cut could leave the settings name pointing at data that was
    // never written.
    EXPECT_LT(*flushed, *renamed);
#ifndef _WIN32
    // Syncing the folder makes the rename itself durable, so it has to follow the rename. Windows
    // builds skip this check.
    const auto folder = disk.first(DiskStep::FolderSynced, root.path());
    ASSERT_TRUE(folder);
    EXPECT_GT(*folder, *renamed);
#endif
    EXPECT_EQ(load_config_file(root.path()).config, c);
}

// One bad value must not cost the player every setting: the first save keeps the file it replaces.
TEST(Config, TheFirstSaveKeepsAnUnreadableFileAsBad) {
    LauncherConfig installed;
    installed.installed_version = "1.9.70";
    installed.apk_path = "/apks/ORVEL 1.9.70.apk";
    const std::string good = config_to_text(installed);
    struct Case {
        const char* name;
        std::optional<std::string> text; // nothing: no settings file
        bool kept;
    };
    const Case cases[] = {
        {"readable", good, false},
        {"missing", std::nullopt, false},
        {"padded with NUL bytes", good + std::string(40, '\0'), true},
        {"one wrong type", good.substr(0, good.size() - 1) + R"(, "vsync": "yes"})", true},
        {"not text", std::string("\x00\xFF\xFE{\r\n", 6), true},
        // Good JSON, but no settings file is that large: never read whole.
        {"over 1 MiB", good.substr(0, good.size() - 1) + std::string(MAX_CONFIG_BYTES, ' ') + "}", true},
        {"exactly 1 MiB",
         good.substr(0, good.size() - 1) + std::string(MAX_CONFIG_BYTES - good.size(), ' ') + "}", false},
    };
    for (const Case& c : cases) {
        testing::GuiHarness gui([&c](const std::filesystem::path& root) {
            if (c.text) testing::write_file(config_path(root), *c.text);
            testing::write_file(unreadable_config_path(root), "an older copy");
        });
        gui.frame();
        gui.click_control("side_net"); // the offline toggle saves
        gui.click_control("side_net"); // and saves again
        const std::filesystem::path bad = unreadable_config_path(gui.root());
        EXPECT_TRUE(testing::read_file(bad) == (c.kept ? *c.text : "an older copy")) << c.name;
        EXPECT_EQ(gui.app().install().config.installed_version,
                  c.text && !c.kept ? "1.9.70" : DEFAULT_INSTALLED_VERSION)
            << c.name;
        EXPECT_EQ(testing::read_file(config_path(gui.root())), config_to_text(gui.app().install().config))
            << c.name;
    }
}

// A folder where the file belongs: nothing to keep aside, and every save says it failed.
TEST(Config, AFolderInTheFilesPlaceIsSaidOnEverySave) {
    testing::GuiHarness gui(
        [](const std::filesystem::path& root) { std::filesystem::create_directories(config_path(root)); });
    gui.frame();
    for (int save = 0; save < 2; ++save) {
        gui.click_control("side_net");
        ASSERT_TRUE(gui.app().install().settings_save_error) << save;
        EXPECT_TRUE(
            gui.app().install().settings_save_error->starts_with("Settings not saved: cannot replace "))
            << *gui.app().install().settings_save_error;
    }
    EXPECT_FALSE(std::filesystem::exists(unreadable_config_path(gui.root())));
    EXPECT_TRUE(std::filesystem::is_directory(config_path(gui.root())));
}

TEST(Config, ResetKeepsTheInstallFields) {
    // The values differ from the defaults, so a field that was kept can be told from one that was
    // reset: volume 3 goes back to 100 and upscaler 5 to 1, while the missing video stays missing.
    LauncherConfig c;
    c.installed_version = "9";
    c.apk_path = "x.apk";
    c.custom_bg_video.reset();
    c.game_data_installed = true;
    c.offline_mode = true;
    c.static_bg_art = true;
    c.master_volume = 3;
    c.upscaler = 5;
    LauncherConfig r = reset_to_defaults(c);
    EXPECT_TRUE(r.static_bg_art) << "the background stays as chosen";
    EXPECT_EQ(r.installed_version, "9");
    EXPECT_EQ(r.apk_path, "x.apk");
    EXPECT_FALSE(r.custom_bg_video.has_value());
    EXPECT_TRUE(r.game_data_installed);
    EXPECT_FALSE(r.offline_mode);
    EXPECT_EQ(r.master_volume, 100u);
    EXPECT_EQ(r.upscaler, 1u);
}

TEST(InstallRoot, FoundWithinFourFoldersOnly) {
    TempDir tmp;
    // An entry named build.py is what marks a folder as the install root; its content does not
    // matter.
    testing::write_file(tmp / "game" / "build.py", "");
    struct Case {
        std::filesystem::path exe;
        bool finds_root;
    };
    // The search starts at the folder holding the executable. For game/a/b/c/launcher it looks at
    // c, b, a and game, and the fourth one matches. With d and e added it ends at b and never
    // reaches game. The launcher files themselves are not created, so the path alone decides.
    const Case cases[] = {
        {tmp / "game" / "launcher", true},
        {tmp / "game" / "a" / "b" / "launcher", true},                    // two folders below
        {tmp / "game" / "a" / "b" / "c" / "launcher", true},              // great-grandparent
        {tmp / "game" / "a" / "b" / "c" / "d" / "e" / "launcher", false}, // five levels
        {tmp / "elsewhere" / "launcher", false},
    };
    for (const Case& c : cases) {
        auto root = find_install_root_from(c.exe);
        EXPECT_EQ(root, c.finds_root ? tmp / "game" : std::filesystem::path(BUILTIN_ROOT)) << c.exe;
    }
    // Without a known executable path there is nowhere to search, so the built-in root is the
    // answer.
    EXPECT_EQ(find_install_root_from(std::nullopt), std::filesystem::path(BUILTIN_ROOT));
    // build.py may be a folder: any entry counts.
    std::filesystem::create_directories(tmp / "other" / "build.py");
    EXPECT_EQ(find_install_root_from(tmp / "other" / "x" / "launcher"), tmp / "other");
}

TEST(InstallRoot, MarkerPathHasNoDotBeforeEnc) {
    auto p = installed_marker_path("root");
    EXPECT_EQ(p.filename().string(), "version_android_zip.manifestenc");
    // The length guards the odd spelling: a dot before "enc" would make it 32.
    EXPECT_EQ(p.filename().string().size(), 31u);
    EXPECT_EQ(p.parent_path().filename(), "manifest");
}

} // namespace
} // namespace launcher
