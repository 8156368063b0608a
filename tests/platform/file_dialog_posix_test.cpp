/*
 * Runs open_file_dialog against a shell script named zenity that is put first on PATH, so no real
 * dialog appears. The script plays the user: it prints chosen paths or exits with a failure, and
 * can write down the arguments it was given.
 */
#include "platform/file_dialog.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace launcher::platform {
namespace {

using testing::TempDir;

// Puts a stand-in zenity first on PATH for the test's lifetime.
class FakeZenity {
  public:
    explicit FakeZenity(const std::string& script) {
        testing::write_file(dir_ / "zenity", "#!/bin/sh\n" + script);
        // The script needs its execute bit, or the search along PATH passes over it.
        std::filesystem::permissions(dir_ / "zenity", std::filesystem::perms::owner_all);
        old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        setenv("PATH", (dir_.path().string() + ":" + old_path_).c_str(), 1);
    }
    ~FakeZenity() { setenv("PATH", old_path_.c_str(), 1); }
    std::filesystem::path operator/(const std::string& name) const { return dir_ / name; }

  private:
    // The destructor's body runs before members are destroyed, so PATH is restored before this
    // folder goes.
    TempDir dir_;
    std::string old_path_;
};

TEST(FileDialog, PassesArgumentsAsAListAndSplitsTheChoice) {
    // Writes each argument on its own line beside the script, then prints two paths with byte 037
    // (octal, 0x1f) between them.
    FakeZenity zenity("for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/args\"\n"
                      "printf '/tmp/a b.001\\037/tmp/$(x).002\\n'\n");
    // The title would run a command if a shell parsed it; it must arrive as one unchanged
    // argument.
    auto chosen = open_file_dialog("Pick; $(rm -rf x)", "Game Data Archive", {"zip", "001"}, true);
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(chosen[0], "/tmp/a b.001");
    EXPECT_EQ(chosen[1], "/tmp/$(x).002");
    EXPECT_EQ(testing::read_file(zenity / "args"), "--file-selection\n--title=Pick; $(rm -rf x)\n"
                                                   "--file-filter=Game Data Archive | *.zip *.001\n"
                                                   "--multiple\n--separator=\x1f\n");
}

TEST(FileDialog, CancelAndMissingDialogGiveNothing) {
    {
        FakeZenity zenity("exit 1\n");
        EXPECT_TRUE(open_file_dialog("t", "f", {"zip"}, false).empty());
    }
    std::string old = std::getenv("PATH");
    // Replaces PATH entirely, so that an installed zenity is not found either.
    setenv("PATH", "/nonexistent", 1);
    EXPECT_TRUE(open_file_dialog("t", "f", {"zip"}, false).empty());
    setenv("PATH", old.c_str(), 1);
}

TEST(FileDialog, SingleChoiceIsOneLine) {
    FakeZenity zenity("printf '/x/ORVEL.apk\\n'\n");
    auto chosen = open_file_dialog("t", "APK", {"apk"}, false);
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0], "/x/ORVEL.apk");
}

} // namespace
} // namespace launcher::platform
