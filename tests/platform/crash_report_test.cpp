/*
 * Crashes a child process once per fault kind inside a temporary install root, then reads the log
 * and dump folder it left behind. What must be found depends on the platform's report kind: a
 * minidump beside a short log line, or a backtrace in the log itself. The same root then goes to
 * take_crash_notice, which has to report the crash on the first call and nothing on the second.
 */
#include "platform/crash_report.h"

#include "core/install_paths.h"
#include "core/launcher_log.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/process.h"
#include "support/crash_child.h"
#include "support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

namespace launcher {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// A missing folder sets ec and yields an empty list instead of throwing; empty .dmp files are not
// counted.
std::vector<fs::path> dumps_in(const fs::path& folder) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (entry.path().extension() == ".dmp" && entry.file_size() > 0) found.push_back(entry.path());
    }
    return found;
}

class CrashReport : public ::testing::TestWithParam<const char*> {};

TEST_P(CrashReport, AFaultLeavesAReportAndTheNextStartTellsItOnce) {
    testing::TempDir root;
    // Held as a string so that the == tests below compare text, not pointers.
    const std::string kind = GetParam();
    auto status = testing::crash_a_child_at(root.path(), kind);
    ASSERT_TRUE(status) << status.error();
    EXPECT_NE(*status, 0) << "the child must end as crashed";

    const std::string log = testing::read_file(log_dir(root.path()) / platform::LOG_FILE_NAME);
    EXPECT_THAT(log, HasSubstr("crash_child: about to fault"));
    if (platform::crash_report_kind() == platform::CrashReportKind::Minidump) {
        EXPECT_THAT(log, HasSubstr(kind == "abort" ? "crash: abort" : "crash: exception 0xc0000005"));
        EXPECT_EQ(dumps_in(crash_dir(root.path())).size(), 1u);
    } else {
        // The child writes to address 16, hence 0x10; "thread" does the same from a second thread,
        // so it shares the segv text.
        EXPECT_THAT(log, HasSubstr(kind == "abort" ? "crash: SIGABRT (signal 6)"
                                                   : "crash: SIGSEGV (signal 11) at address 0x10"));
        // ThreadSanitizer's own abort() leaves the frames below it unnamed; a fault is named always.
        if (kind != "abort") {
            EXPECT_THAT(log, HasSubstr("fault_on_purpose")) << "the backtrace names the faulting function";
        }
        // The parenthesis matters: the child's own "crash_child: about to fault" line would
        // satisfy a search without it.
        EXPECT_THAT(log, HasSubstr("crash_child(")) << "the backtrace reaches the program's own frames";
        EXPECT_FALSE(fs::exists(crash_dir(root.path())));
    }
    // The report follows the lines before it, in the log's own line form.
    EXPECT_LT(log.find("about to fault"), log.find("crash: "));
    EXPECT_TRUE(std::regex_search(log, std::regex(R"(\d\d:\d\d:\d\d\.\d{3} E \[\d+\] crash: )"))) << log;

    EXPECT_EQ(take_crash_notice(root.path()), crash_notice_text());
    EXPECT_EQ(take_crash_notice(root.path()), std::nullopt) << "told once";
}

INSTANTIATE_TEST_SUITE_P(Kinds, CrashReport, ::testing::Values("segv", "abort", "thread"));

TEST(CrashReport, ARunThatEndedNormallyHasNothingToTell) {
    testing::TempDir root;
    EXPECT_EQ(take_crash_notice(root.path()), std::nullopt);
}

} // namespace
} // namespace launcher
