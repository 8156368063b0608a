/*
 * Checks how the reason for a failed start reaches the user. The tests pass a callback that
 * records the message in place of showing it. With an install root the same text goes to the
 * callback and to a log file; with no root the callback alone is used.
 */
#include "app/start_failure.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace launcher {
namespace {

TEST(StartFailure, TheReasonIsShownOnceAndKeptInALogBesideTheSettings) {
    testing::TempDir root;
    std::vector<std::pair<std::string, std::string>> shown;
    report_start_failure(
        root.path(), StartFailure::NoOpenGl3, "65543: WGL: OpenGL 3.0 not supported",
        [&](const std::string& title, const std::string& text) { shown.emplace_back(title, text); });

    // An ASSERT, because shown[0] is read next.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, START_FAILURE_TITLE);
    const std::string& text = shown[0].second;
    // What it is, what to do, and the window layer's own words.
    EXPECT_NE(text.find("OpenGL 3.0"), std::string::npos) << text;
    EXPECT_NE(text.find("Install the driver"), std::string::npos) << text;
    EXPECT_NE(text.find("Details: 65543: WGL: OpenGL 3.0 not supported"), std::string::npos) << text;
    const std::string log = testing::read_file(start_failure_log_path(root.path()));
    EXPECT_NE(log.find(text), std::string::npos) << log;
}

TEST(StartFailure, WithoutAnInstallRootOnlyTheMessageIsShown) {
    int shown = 0;
    report_start_failure(std::nullopt, StartFailure::WindowSystem, "",
                         [&](const std::string&, const std::string& text) {
                             // Counting the calls matters: the check inside the callback would
                             // pass unnoticed if it never ran. The empty detail string must leave
                             // out the "Details" part.
                             ++shown;
                             EXPECT_EQ(text.find("Details"), std::string::npos) << text;
                         });
    EXPECT_EQ(shown, 1);
}

} // namespace
} // namespace launcher
