#include "gamedata/repair.h"

#include "gamedata/download.h"

#include "core/config.h"
#include "core/game_data_files.h"
#include "support/game_data_fixture.h"
#include "support/job_printers.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

namespace launcher {
namespace {

namespace fs = std::filesystem;
using testing::Fault;
using testing::FaultKind;
using testing::GameDataHost;
using testing::JobRecorder;

struct RepairTest : ::testing::Test {
    GameDataHost host;

    JobState run(JobRecorder& rec) {
        repair_game_data(host.root.path(), rec.context(), host.endpoints, host.options);
        return rec.job.snapshot();
    }
    void write_all_parts() {
        for (std::size_t i = 0; i < 3; ++i)
            testing::write_file(host.part_file(i), host.parts[i]);
    }
};

TEST_F(RepairTest, ExactSizesFetchNothingAndRestoreEverything) {
    write_all_parts();
    testing::write_file(contents_dir(host.root.path()) / "data.bin", "damaged by the player");
    JobRecorder rec;
    JobState end = run(rec);
    EXPECT_EQ(end.phase, JobPhase::ready());
    EXPECT_TRUE(host.installed());
    EXPECT_EQ(host.server.get_count(), 0u);
    EXPECT_EQ(rec.statuses(), (std::vector<std::string>{
                                  "Checking server file integrity...", "Checked Part 1/3", "Checked Part 2/3",
                                  "Checked Part 3/3", "Verifying & restoring files...", "1/3 files",
                                  "3/3 files", "All game files verified!"}));
    std::vector<float> progress;
    for (const auto& s : rec.seen())
        progress.push_back(s.progress);
    ASSERT_EQ(progress.size(), 8u);
    EXPECT_FLOAT_EQ(progress[0], 0.04f);
    EXPECT_FLOAT_EQ(progress[1], 0.10f);
    EXPECT_FLOAT_EQ(progress[3], 0.20f);
    EXPECT_FLOAT_EQ(progress[4], 0.68f);
    EXPECT_FLOAT_EQ(progress[5], 0.68f + 0.32f / 3.0f);
    EXPECT_FLOAT_EQ(progress[7], 1.0f);
    EXPECT_FALSE(fs::exists(downloads_dir(host.root.path()) / GAME_ARCHIVE_NAME));
}

TEST_F(RepairTest, LongerPartsAreFetchedAnewAndShorterOnesResumed) {
    testing::write_file(host.part_file(0), host.parts[0] + "trailing junk");
    testing::write_file(host.part_file(1), host.parts[1].substr(0, 1234));
    JobRecorder rec;
    EXPECT_EQ(run(rec).phase, JobPhase::ready());
    EXPECT_TRUE(host.parts_match_host());
    std::vector<std::string> asked;
    for (const auto& r : host.server.requests())
        if (r.method == "GET") asked.push_back(r.path + " " + r.range);
    EXPECT_EQ(asked, (std::vector<std::string>{host.part_path_on_host(0) + " ",
                                               host.part_path_on_host(1) + " bytes=1234-",
                                               host.part_path_on_host(2) + " "}));
    for (const auto& s : rec.seen()) {
        if (s.status.starts_with("Fixing Part")) {
            EXPECT_GE(s.progress, 0.2f);
            EXPECT_LE(s.progress, 0.65f);
        }
    }
    EXPECT_TRUE(rec.saw_status_starting("Fixing Part 2/3  •  0 / 0 MB"));
}

TEST_F(RepairTest, TheEleventhFailedAttemptEndsIt) {
    const std::string part2 = std::string(PART_NAMES[1]);
    const Fault status{FaultKind::Status, 503};
    const Fault broken{FaultKind::DropAfter, 0, 1000, 0};
    struct Case {
        int broken_first; // broken transfers before the failed requests; together they count to 11
        int failed_requests;
        bool ends_on_request;
    };
    for (const Case& c : {Case{0, 11, true}, Case{4, 7, true}, Case{11, 0, false}}) {
        GameDataHost fresh;
        const std::string url = fresh.endpoints.download_base + fresh.part_path_on_host(1);
        const std::string failure = c.ends_on_request
                                        ? fmt::format("Repair failed ({}): {}: status code 503", part2, url)
                                        : "Repair interrupted — click to retry";
        testing::write_file(fresh.part_file(0), fresh.parts[0]);
        fresh.server.push_faults(fresh.part_path_on_host(1), broken, c.broken_first);
        fresh.server.push_faults(fresh.part_path_on_host(1), status, c.failed_requests);
        JobRecorder rec;
        repair_game_data(fresh.root.path(), rec.context(), fresh.endpoints, fresh.options);
        EXPECT_EQ(rec.job.snapshot().phase, JobPhase::failed(failure)) << c.broken_first;
        EXPECT_EQ(fresh.server.get_count(fresh.part_path_on_host(1)), 11u);
    }
}

TEST_F(RepairTest, ABodyThatEndsEarlyIsNotRetriedButTheShortPartIsFetchedAgainWhole) {
    write_all_parts();
    fs::resize_file(host.part_file(2), 10);
    host.server.push_fault(host.part_path_on_host(2), Fault{FaultKind::EndEarly, 0, 5000, 0});
    JobRecorder rec;
    JobState end = run(rec);
    // The fix takes the short body as it is; extraction then meets the short part, which is
    // deleted and fetched once more from the start.
    std::vector<std::string> ranges;
    for (const auto& r : host.server.requests())
        if (r.method == "GET") ranges.push_back(r.path + " " + r.range);
    EXPECT_EQ(ranges, (std::vector<std::string>{host.part_path_on_host(2) + " bytes=10-",
                                                host.part_path_on_host(2) + " "}));
    EXPECT_EQ(end.phase, JobPhase::ready());
    EXPECT_TRUE(host.parts_match_host());
}

TEST_F(RepairTest, PartsOfTheRightLengthWithWrongBytesAreFetchedAgainOnce) {
    // A sign-in page stood in for every part; the download then failed on it.
    host.server.captive_portal(true);
    JobRecorder portal;
    download_game_data(host.root.path(), portal.context(), host.endpoints, host.options);
    ASSERT_TRUE(portal.job.snapshot().phase.is(JobPhaseKind::Failed));
    const std::size_t page = std::string_view(testing::FakePartServer::PORTAL_PAGE).size();
    ASSERT_EQ(testing::file_length_or_zero_for_test(host.part_file(0)), page);

    // Back on the real network the repair resumes each part after the page, which gives the right
    // lengths and wrong bytes; extraction finds them, and those parts are fetched again whole.
    host.server.captive_portal(false);
    const std::size_t before = host.server.requests().size();
    JobRecorder rec;
    EXPECT_EQ(run(rec).phase, JobPhase::ready());
    EXPECT_TRUE(host.parts_match_host());
    EXPECT_TRUE(host.installed());
    const auto asked = host.server.requests();
    for (std::size_t i = 0; i < 3; ++i) {
        std::vector<std::string> ranges;
        for (std::size_t k = before; k < asked.size(); ++k)
            if (asked[k].method == "GET" && asked[k].path == host.part_path_on_host(i))
                ranges.push_back(asked[k].range);
        EXPECT_EQ(ranges, (std::vector<std::string>{fmt::format("bytes={}-", page), ""})) << i;
    }
}

TEST_F(RepairTest, AFailedWriteFailsTheRepair) {
    fs::create_directories(downloads_dir(host.root.path()));
    fs::create_symlink("/dev/full", host.part_file(0));
    JobRecorder rec;
    EXPECT_EQ(run(rec).phase, JobPhase::failed("Disk error: No space left on device"));

    fs::remove(host.part_file(0));
    fs::create_directories(host.part_file(0));
    JobRecorder folder;
    EXPECT_EQ(run(folder).phase, JobPhase::failed(fmt::format("Cannot write {}", PART_NAMES[0])));
}

} // namespace
} // namespace launcher
