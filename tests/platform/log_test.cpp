/*
 * Exercises the log through its free functions, which share one open log across the process, so
 * what a line does depends on whether a log is open at that moment. The tests cover the shape of a
 * line, opening, closing and reopening, folders that cannot hold a log, rotation under small
 * limits, and the shortening of values to a prefix. Results are checked in the text and files left
 * on disk.
 */
#include "platform/log.h"

#include "support/log_capture.h"
#include "support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <thread>

namespace launcher::platform {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

TEST(Log, EachLineCarriesTimeLevelAndThread) {
    launcher::testing::LogCapture log;
    log_info("download of {} started", "part 1");
    // Joining before the next call fixes the order of the three lines, so the levels can be
    // compared as I, W, E.
    std::thread([] { log_warn("retry {} of {}", 2, 5); }).join();
    log_error("failed: {}", "URL: status code 500");
    const std::string text = log.text();

    // The three groups capture level, thread number and message. regex_match has to consume the
    // whole line, so stray text before the time also fails.
    const std::regex line(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} ([IWE]) \[(\d+)\] (.*))");
    std::vector<std::string> levels, threads, texts;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        if (l.ends_with('\r')) l.pop_back(); // Windows ends lines with CR LF
        std::smatch m;
        ASSERT_TRUE(std::regex_match(l, m, line)) << l;
        levels.push_back(m[1]);
        threads.push_back(m[2]);
        texts.push_back(m[3]);
    }
    EXPECT_EQ(levels, (std::vector<std::string>{"I", "W", "E"}));
    EXPECT_EQ(texts, (std::vector<std::string>{"download of part 1 started", "retry 2 of 5",
                                               "failed: URL: status code 500"}));
    // The first and third lines come from the test's own thread and the second from the spawned
    // one, so the number must differ between threads and stay the same within one.
    EXPECT_NE(threads[0], threads[1]);
    EXPECT_EQ(threads[0], threads[2]);
}

TEST(Log, LinesWithoutAnOpenLogAreDroppedAndAReopenAppends) {
    // Relies on no log being open at this point; otherwise the line would land in another log and
    // its absence below would prove nothing.
    log_info("before any log");
    launcher::testing::TempDir dir;
    ASSERT_TRUE(open_log(dir / "logs"));
    EXPECT_EQ(log_file_path(), dir / "logs" / LOG_FILE_NAME);
    log_info("first run");
    close_log();
    log_info("between runs");
    EXPECT_TRUE(log_file_path().empty());
    ASSERT_TRUE(open_log(dir / "logs"));
    log_info("second run");
    close_log();

    // Read only after the second close, when the lines of both runs must be in the file. Finding
    // "first run" shows that reopening did not truncate it.
    const std::string text = launcher::testing::read_file(dir / "logs" / LOG_FILE_NAME);
    EXPECT_THAT(text, HasSubstr("first run"));
    EXPECT_THAT(text, HasSubstr("second run"));
    EXPECT_THAT(text, Not(HasSubstr("before any log")));
    EXPECT_THAT(text, Not(HasSubstr("between runs")));
}

TEST(Log, AFolderThatCannotBeWrittenLeavesTheLogClosed) {
    launcher::testing::TempDir dir;
    launcher::testing::write_file(dir / "blocker", "a file where the folder would go");
    // Writing "x" beneath the log's own file name makes that name a folder. The first path fails
    // because its parent is a file, the second because the log file itself cannot be opened.
    launcher::testing::write_file(dir / "taken" / "logs" / LOG_FILE_NAME / "x",
                                  "a folder in the file's place");
    for (const fs::path& folder : {dir / "blocker" / "logs", dir / "taken" / "logs"}) {
        EXPECT_FALSE(open_log(folder)) << folder;
        EXPECT_FALSE(log_is_open());
        log_error("nowhere to go {}", 1); // harmless
    }
}

TEST(Log, RotationKeepsTheFilesWithinTheirBound) {
    // The queue limit exceeds the 2000 lines written, so a full queue cannot account for a missing
    // line. At over 70 bytes a line they come to more than 140,000 bytes, far beyond the 3 * 4096
    // = 12,288 that the current file and two kept ones may hold.
    const LogLimits limits{.file_bytes = 4096, .kept_files = 2, .queued_lines = 10000};
    launcher::testing::LogCapture log(limits);
    for (int i = 0; i < 2000; ++i) {
        log_info("line {:04} of a log that outgrows its files", i);
    }
    const std::string newest = log.text();

    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(log.folder())) {
        files.push_back(entry.path().filename());
        EXPECT_LE(fs::file_size(entry.path()), limits.file_bytes) << entry.path();
    }
    // Directory iteration has no set order. Sorted, the numbered files come first because digits
    // precede letters.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<fs::path>{"launcher.1.log", "launcher.2.log", "launcher.log"}));
    EXPECT_THAT(newest, HasSubstr("line 1999 "));
    EXPECT_THAT(launcher::testing::read_file(log.folder() / "launcher.1.log"), Not(HasSubstr("line 1999 ")));
}

// Fourteen characters show four, three show one, and an empty value gives the ellipsis alone.
TEST(Log, APrefixNeverShowsAShortValueWhole) {
    EXPECT_EQ(log_prefix_of("ORVX-7Q2K-99AB"), "ORVX…");
    EXPECT_EQ(log_prefix_of("ABC"), "A…");
    EXPECT_EQ(log_prefix_of(""), "…");
}

} // namespace
} // namespace launcher::platform
