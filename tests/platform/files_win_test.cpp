#include "platform/files.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace launcher::platform {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

TEST(FilesWin, ExecutablePathIsTheWideModulePath) {
    auto exe = executable_path();
    ASSERT_TRUE(exe);
    EXPECT_TRUE(exe->has_root_name()) << path_to_utf8(*exe); // "C:" or "Z:", not a POSIX path
    EXPECT_EQ(exe->extension(), ".exe");
}

} // namespace
} // namespace launcher::platform
