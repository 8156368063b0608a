// Under ThreadSanitizer the test binary must see the one suppressions file: a test's ENVIRONMENT
// replaces what it inherits, so a file named only by the test preset would never reach it.
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ORVEL_UNDER_TSAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define ORVEL_UNDER_TSAN 1
#endif

namespace launcher {
namespace {

TEST(ThreadSanitizerRun, ReadsTheSuppressionsFile) {
#ifndef ORVEL_UNDER_TSAN
    GTEST_SKIP() << "not a ThreadSanitizer build";
#else
    const char* options = std::getenv("TSAN_OPTIONS");
    ASSERT_NE(options, nullptr);
    const std::string text(options);
    const std::size_t at = text.find("suppressions=");
    ASSERT_NE(at, std::string::npos) << text;
    const std::string file = text.substr(at + 13, text.find_first_of(" :", at + 13) - (at + 13));
    const std::string rules = testing::read_file(file);
    for (const char* rule :
         {"race:tzset_internal", "race:libavcodec.so", "race:libcpp-httplib.so", "race:swrast_dri.so"})
        EXPECT_NE(rules.find(rule), std::string::npos) << rule << " missing from " << file;
#endif
}

} // namespace
} // namespace launcher
