#include "platform/file_copy.h"

#include "support/temp_dir.h"
#include "support/zip_builder.h"

#include <gtest/gtest.h>

namespace launcher::platform {
namespace {

using testing::TempDir;

TEST(FileCopy, AppendsWholeFilesInBothOpenModes) {
    TempDir dir;
    const std::string a = testing::pseudo_random_bytes(3 * 1024 * 1024 + 17, 1);
    const std::string b = testing::pseudo_random_bytes(123457, 2);
    testing::write_file(dir / "a", a);
    testing::write_file(dir / "b", b);
    for (auto mode : {OutputFile::Mode::Truncate, OutputFile::Mode::Append}) {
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
    auto copied = copy_file_into(dir / "missing", *out);
    ASSERT_FALSE(copied);
    EXPECT_EQ(copied.error(), "No such file or directory");

    auto bad = OutputFile::open(dir / "no-folder" / "x", OutputFile::Mode::Append);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "No such file or directory");
}

} // namespace
} // namespace launcher::platform
