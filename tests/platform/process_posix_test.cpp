#include "platform/process.h"
#include "support/child_record.h"

#include <gtest/gtest.h>

namespace launcher::platform {
namespace {

using launcher::testing::ScopedEnv;

// POSIX values are bytes: one that is not UTF-8 reads as absent.
TEST(ProcessPosix, EnvironmentVariableThatIsNotTextReadsAsAbsent) {
    ScopedEnv bad("ORVEL_TEST_VALUE", std::string("a\xff\xfe"));
    EXPECT_EQ(environment_variable("ORVEL_TEST_VALUE"), std::nullopt);
}

} // namespace
} // namespace launcher::platform
