// The system's opener for links and the save folder: a missing one, one that fails, one that works.
#include "processes/links.h"
#include "support/child_record.h"
#include "support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

namespace launcher {
namespace {

TEST(Links, AnOpenerThatIsMissingOrFailsIsReported) {
    testing::TempDir bin;
    testing::TempDir records;
    testing::ScopedEnv path("PATH", bin.path().string());
    testing::ScopedEnv record_dir("ORVEL_TEST_RECORD_DIR", records.path().string());

    // No xdg-open at all (a machine without desktop tools).
    const auto missing = open_url("https://orvel-port.example/");
    // Here the start itself fails, so there is no child to ask, and the error has to name the
    // program that was not found.
    ASSERT_FALSE(missing);
    EXPECT_THAT(missing.error(), ::testing::HasSubstr("xdg-open"));
    EXPECT_FALSE(open_save_folder(bin.path()));

    // Goes into the folder PATH already points to, so the same call now succeeds.
    testing::install_child_recorder(bin / "xdg-open");
    struct Case {
        const char* exit_code;
        bool failed;
    };
    // open_url succeeds in both cases, since the opener did start. Its exit code of 3 shows only
    // through opener_failed.
    for (const Case c : {Case{"0", false}, {"3", true}}) {
        testing::ScopedEnv code("ORVEL_TEST_EXIT_CODE", c.exit_code);
        const auto opener = open_url("https://orvel-port.example/");
        ASSERT_TRUE(opener) << opener.error();
        // The exit code exists once the child has ended, so the wait comes before the question.
        ASSERT_TRUE(opener->wait(std::chrono::seconds(20)));
        EXPECT_EQ(opener_failed(*opener), c.failed) << c.exit_code;
    }
    const auto runs = testing::read_records(records.path(), "xdg-open");
    // One run per case; the two attempts without an opener left no record.
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].args, std::vector<std::string>{"https://orvel-port.example/"});
    EXPECT_FALSE(opener_failed(platform::ChildProcess{})) << "no child, no failure";
}

TEST(Links, DownloadPageIsOnTheWebsite) {
    Endpoints e;
    e.website_base = "https://site.example";
    EXPECT_EQ(download_page_link(e), "https://site.example/download/");
}

} // namespace
} // namespace launcher
