/*
 * Checks the file helpers on real files in a temporary folder: replacing, atomic writing, UTF-8
 * names and the path of the running program. Failure cases also check that the target keeps its
 * content.
 */
#include "platform/files.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace launcher::platform {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

TEST(Files, ReplaceTakesThePlaceOfAnExistingFile) {
    TempDir dir;
    testing::write_file(dir / "new", "new text");
    // Longer than the new text, so an overwrite in place without truncation would leave a visible
    // tail.
    testing::write_file(dir / "old", "old text that was longer");
    ASSERT_TRUE(replace_file(dir / "new", dir / "old"));
    EXPECT_EQ(testing::read_file(dir / "old"), "new text");
    EXPECT_FALSE(fs::exists(dir / "new"));
    EXPECT_FALSE(replace_file(dir / "gone", dir / "old"));
    EXPECT_EQ(testing::read_file(dir / "old"), "new text");
}

TEST(Files, AtomicWriteLeavesAReadOnlyFileAsItWas) {
    TempDir dir;
    const fs::path file = dir / "settings.json";
    testing::write_file(file, "kept");
    // On POSIX a rename needs write permission on the folder, not on the file it replaces, so a
    // plain write-and-rename would get past these bits.
    fs::permissions(file, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    auto written = write_file_atomically(file, "lost");
    fs::permissions(file, fs::perms::owner_write, fs::perm_options::add); // so the folder can go
    EXPECT_FALSE(written);
    EXPECT_EQ(testing::read_file(file), "kept");
    EXPECT_FALSE(fs::exists(dir / "settings.json.tmp"));

    ASSERT_TRUE(write_file_atomically(file, "new"));
    EXPECT_EQ(testing::read_file(file), "new");
}

TEST(Files, NonAsciiNamesRoundTripAsUtf8) {
    TempDir dir;
    // Byte escapes keep the name independent of the source file's encoding; it mixes two-byte and
    // three-byte sequences.
    const std::string name = "Sp\xC3\xA4ter \xE2\x9C\x93 \xE6\x97\xA5\xE6\x9C\xAC"; // "Später ✓ 日本"
    const fs::path file = dir.path() / path_from_utf8(name);
    testing::write_file(file, "x");
    ASSERT_TRUE(file_size_if_exists(file));
    EXPECT_EQ(path_to_utf8(file.filename()), name);
    // Reads the name back from the folder itself, which holds this one entry.
    EXPECT_EQ(path_to_utf8(fs::directory_iterator(dir.path())->path().filename()), name);
}

TEST(Files, ExecutablePathIsTheRunningTestBinary) {
    auto exe = executable_path();
    ASSERT_TRUE(exe);
    EXPECT_TRUE(exe->is_absolute()) << path_to_utf8(*exe);
    // The stem leaves out an extension, so the check also holds where the binary ends in ".exe".
    EXPECT_EQ(exe->stem(), "orvel_tests");
    EXPECT_TRUE(fs::is_regular_file(*exe));
}

} // namespace
} // namespace launcher::platform
