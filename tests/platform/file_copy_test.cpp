/*
 * Checks that copying whole files into an open output file puts them behind what it already holds,
 * and that failures hand back the system's own error text and nothing else. The copy returns the
 * number of bytes it moved, which is compared with the size of the source.
 */
#include "platform/file_copy.h"

#include "support/temp_dir.h"
#include "support/zip_builder.h"

#include <gtest/gtest.h>

#include <system_error>

namespace launcher::platform {
namespace {

using testing::TempDir;

TEST(FileCopy, AppendsWholeFilesInBothOpenModes) {
    TempDir dir;
    // 3 * 1024 * 1024 + 17 = 3145745 bytes, so a copy in blocks of a power of two ends on a
    // partial one.
    const std::string a = testing::pseudo_random_bytes(3 * 1024 * 1024 + 17, 1);
    const std::string b = testing::pseudo_random_bytes(123457, 2);
    testing::write_file(dir / "a", a);
    testing::write_file(dir / "b", b);
    for (auto mode : {OutputFile::Mode::Truncate, OutputFile::Mode::Append}) {
        // Written anew on each pass, so the append pass starts from "old" and not from the result
        // of the truncating pass.
        testing::write_file(dir / "out", "old");
        auto out = OutputFile::open(dir / "out", mode);
        ASSERT_TRUE(out) << out.error();
        if (mode == OutputFile::Mode::Truncate) {
            ASSERT_TRUE(out->write(std::string_view("pre")));
        }
        ASSERT_EQ(*copy_file_into(dir / "a", *out), a.size());
        ASSERT_EQ(*copy_file_into(dir / "b", *out), b.size());
        ASSERT_TRUE(out->close());
        const std::string head = mode == OutputFile::Mode::Truncate ? "pre" : "old";
        EXPECT_EQ(testing::read_file(dir / "out"), head + a + b);
    }
}

TEST(FileCopy, ErrorsCarryTheSystemText) {
    TempDir dir;
    auto out = OutputFile::open(dir / "out", OutputFile::Mode::Truncate);
    ASSERT_TRUE(out);
#ifdef _WIN32
    // The system's own texts for a missing file and a missing folder.
    const std::string no_file = std::system_category().message(2);
    const std::string no_folder = std::system_category().message(3);
#else
    // POSIX reports a missing file and a missing parent folder with the same error, so one text
    // serves both checks.
    const std::string no_file = "No such file or directory";
    const std::string no_folder = no_file;
#endif
    auto copied = copy_file_into(dir / "missing", *out);
    ASSERT_FALSE(copied);
    EXPECT_EQ(copied.error(), no_file);

    // Append mode may create a file but not the folder above it, so this open has to fail.
    auto bad = OutputFile::open(dir / "no-folder" / "x", OutputFile::Mode::Append);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), no_folder);
}

} // namespace
} // namespace launcher::platform
