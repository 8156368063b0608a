/*
 * Runs the whole game data job, from size probe through transfer to install, against a local
 * scripted host and compares the files, statuses and requests it leaves behind. A test prepares
 * disk contents, faults and options first, then starts the job, which blocks until it is ready,
 * paused or failed; a JobRecorder keeps the states published on the way. One pause flag is shared
 * by the job and the callbacks that stop it. Timing tests swap clock, wait and jitter for fakes
 * before the start. The last two tests check header parsing alone, without a host.
 */
#include "gamedata/content_headers.h"
#include "gamedata/download.h"
#include "gamedata/game_data_requests.h"
#include "gamedata/part_transfer.h"
#include "gamedata/retry_policy.h"

#include "core/config.h"
#include "core/game_data_files.h"
#include "support/game_data_fixture.h"
#include "support/job_printers.h"
#include "support/zip_builder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <ctime>
#include <mutex>
#include <regex>
#include <thread>

namespace launcher {
namespace {

namespace fs = std::filesystem;
using testing::Fault;
using testing::FaultKind;
using testing::GameDataHost;
using testing::JobRecorder;

// Failure messages name a part by this file name, while status lines say "Part 1/3", so the two
// kinds of expectation below differ.
const std::string PART1 = std::string(PART_NAMES[0]);

// gtest builds a new fixture for each test, so files, queued faults and the request log start
// fresh. Inside one test they carry over from run to run, and a set pause flag stays set until the
// test clears it.
struct DownloadTest : ::testing::Test {
    GameDataHost host;
    StopFlag pause = make_stop_flag();

    // Blocks until the job ends and returns its last state. The options are handed over at the
    // call, so a test must change them before it. A test that has to act from outside during the
    // transfer runs this on a thread of its own.
    GameDataState run(JobRecorder& rec) {
        download_game_data(host.root.path(), rec.context(pause), host.endpoints, host.options);
        return rec.job.snapshot();
    }
    // Leaves what an interrupted transfer would: the true first bytes of the part, so that
    // appending the rest gives the host's file. No validator is written beside it.
    void write_part_prefix(std::size_t i, std::size_t bytes) {
        testing::write_file(host.part_file(i), host.parts[i].substr(0, bytes));
    }
    // Lists the Range headers of one part's GETs in the order the host logged them. HEAD requests
    // are left out, and a GET for the whole part shows as an empty string.
    std::vector<std::string> ranges_asked(std::size_t i) const {
        std::vector<std::string> out;
        for (const auto& r : host.server.requests())
            if (r.method == "GET" && r.path == host.part_path_on_host(i)) out.push_back(r.range);
        return out;
    }
};

TEST_F(DownloadTest, FetchesThePartsInstallsAndKeepsThem) {
    JobRecorder rec;
    GameDataState end = run(rec);
    EXPECT_EQ(end.phase, GameDataPhase::ready());
    EXPECT_EQ(end.status, "All game files verified!");
    EXPECT_TRUE(host.parts_match_host());
    EXPECT_TRUE(host.installed());
    // The parts stay on disk after a success, but no joined archive may remain beside them.
    EXPECT_FALSE(fs::exists(downloads_dir(host.root.path()) / GAME_ARCHIVE_NAME));
    EXPECT_EQ(end.total_bytes, host.archive.size());
    EXPECT_EQ(rec.statuses().front(), "Connecting to 127.0.0.1...");
    // The size in this line is fixed text; it reads the same for the small archive used here.
    EXPECT_TRUE(rec.saw_status("Merging & extracting 4.3 GB game data..."));
    // Every transfer line: whole megabytes and a speed with exactly one decimal, "—" before the
    // first measurement.
    const std::regex line(R"(\d+ / \d+ MB  •  (\d+\.\d|—|<0\.1) MB/s)");
    // Guards the loop below: if no transfer line were ever published, its checks would pass
    // without having looked at anything.
    bool any = false;
    for (const auto& s : rec.seen()) {
        // The downloading phase also carries lines such as "Connecting to", which have no figures
        // to check.
        if (!s.phase.is(GameDataPhaseKind::Downloading) || !s.status.ends_with("MB/s")) continue;
        any = true;
        EXPECT_TRUE(std::regex_match(s.status, line)) << s.status;
        // The megabytes shown are rounded down: 3500000 bytes on record read as 3, because 3 MB is
        // 3145728 bytes and 4 MB is 4194304.
        EXPECT_EQ(s.status.substr(0, s.status.find(' ')), std::to_string(s.done_bytes >> 20));
        // Progress is a share of the whole archive, not of the part being fetched.
        EXPECT_FLOAT_EQ(s.progress,
                        static_cast<float>(s.done_bytes) / static_cast<float>(host.archive.size()));
    }
    EXPECT_TRUE(any);
    // Each small part is one range, all three in flight at once.
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(ranges_asked(i),
                  std::vector<std::string>{fmt::format("bytes=0-{}", host.parts[i].size() - 1)});
}

// Parts are removed under two conditions together: keeping is off and the install succeeded. The
// third case has keeping off too, but its install fails, so the parts must still be there
// afterwards.
TEST(DownloadParts, WithoutKeepingThemTheyGoOnlyAfterACleanInstall) {
    struct Case {
        const char* what;
        bool keep;
        bool damaged; // a part's bytes spoil one entry
    };
    for (const Case& c :
         {Case{"kept", true, false}, Case{"freed", false, false}, Case{"install failed", false, true}}) {
        SCOPED_TRACE(c.what);
        GameDataHost host(3 << 20);
        host.options.keep_downloaded_parts = c.keep;
        if (c.damaged) {
            // Flipping bits leaves the part's length as it was, so the transfer itself succeeds
            // and the damage comes to light at the install.
            std::string part = host.parts[1];
            part[part.size() / 2] ^= 0x11; // inside data.bin
            host.server.serve(host.part_path_on_host(1), part);
        }
        const std::uint64_t total = host.archive.size();
        JobRecorder rec;
        download_game_data(host.root.path(), rec.context(), host.endpoints, host.options);
        const GameDataState end = rec.job.snapshot();
        // Of the three cases this holds for "freed" alone, and it decides both the final status
        // and whether the files below still exist.
        const bool freed = !c.keep && !c.damaged;
        if (c.damaged) {
            EXPECT_TRUE(end.phase.is(GameDataPhaseKind::Failed));
        } else {
            EXPECT_EQ(end.phase, GameDataPhase::ready());
            EXPECT_TRUE(host.installed());
            // The freed amount covers the three parts together, in whole megabytes rounded down,
            // and is mentioned only if something was removed.
            EXPECT_EQ(
                end.status,
                freed ? fmt::format("All game files verified! Freed {} MB of downloaded parts", total >> 20)
                      : "All game files verified!");
        }
        // The validator file shares the fate of its part. One left behind without the part, or a
        // part without it, would fail here.
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(fs::exists(host.part_file(i)), !freed) << i;
            EXPECT_EQ(fs::exists(part_validator_path(host.part_file(i))), !freed) << i;
        }
    }
}

// Two parts are found half done. The first resumes at its length, and the second gets a full 200
// reply to its range request, which has to replace the bytes on disk rather than follow them.
TEST_F(DownloadTest, ResumeAppendsAndARangeAnsweredWith200StartsOver) {
    host.options.ranged = false; // the one-connection path
    write_part_prefix(0, 100000);
    // Filler the host never served makes a wrong append visible: had the 200 body been added after
    // these 50000 bytes, the comparison with the host's parts would fail.
    testing::write_file(host.part_file(1), std::string(50000, 'G')); // not what the host has
    host.server.push_fault(host.part_path_on_host(1), Fault{FaultKind::IgnoreRange});
    JobRecorder rec;
    EXPECT_EQ(run(rec).phase, GameDataPhase::ready());
    EXPECT_TRUE(host.parts_match_host());
    // The range is open-ended: a part with 100000 bytes on disk asks for everything from offset
    // 100000, the first byte it lacks.
    EXPECT_EQ(ranges_asked(0), std::vector<std::string>{"bytes=100000-"});
    EXPECT_EQ(ranges_asked(1), std::vector<std::string>{"bytes=50000-"});
}

// A 206 status alone is not enough to append. The reply's range has to begin where the part ends,
// otherwise bytes would land at the wrong offset and the part would be spoiled without any error.
TEST_F(DownloadTest, A206ForOtherBytesIsNeverAppended) {
    host.options.ranged = false; // the one-connection path
    write_part_prefix(0, 100000);
    host.server.push_fault(host.part_path_on_host(0), Fault{FaultKind::WrongRangeStart, 0, 0, 4096});
    JobRecorder rec;
    EXPECT_EQ(run(rec).phase, GameDataPhase::ready());
    EXPECT_TRUE(host.parts_match_host());
    // The wrong reply wrote nothing and left the part as it was; the same bytes were asked again.
    EXPECT_EQ(ranges_asked(0), (std::vector<std::string>{"bytes=100000-", "bytes=100000-"}));
    // With no bytes gained, the attempt is reported as "Reconnecting"; "Resuming" is the wording
    // after a reply that brought data.
    EXPECT_TRUE(rec.saw_status("Reconnecting Part 1/3 (retry 1/15)..."));
}

// The retry count measures failures in a row without progress. Six connections break here, but
// each brought 30000 new bytes first, so the count goes back to 1 each time and a long, shaky
// transfer does not run into the limit.
TEST_F(DownloadTest, ConnectionsThatDeliveredDataAlwaysShowRetryOne) {
    host.options.ranged = false; // the one-connection path
    host.server.push_faults(host.part_path_on_host(0), Fault{FaultKind::DropAfter, 0, 30000, 0}, 6);
    JobRecorder rec;
    EXPECT_EQ(run(rec).phase, GameDataPhase::ready());
    EXPECT_TRUE(host.parts_match_host());
    EXPECT_TRUE(rec.saw_status("Resuming Part 1/3 (0 MB saved, retry 1/15)..."));
    EXPECT_FALSE(rec.saw_status_starting("Resuming Part 1/3 (0 MB saved, retry 2/15)"));
    const auto ranges = ranges_asked(0);
    // The first request and six resumes make seven. This is an assertion that stops the test,
    // since the loop below walks the list.
    ASSERT_EQ(ranges.size(), 7u);
    // Starts at 1 because the first request had nothing to resume. The k-th resume begins after k
    // breaks of 30000 bytes, so the last one, k = 6, asks from 180000.
    for (std::size_t k = 1; k < ranges.size(); ++k)
        EXPECT_EQ(ranges[k], fmt::format("bytes={}-", 30000 * k));
}

// The break after 30000 bytes is counted as retry 1, not 0, and the two 503 replies that bring
// nothing continue from it as 2 and 3. The wording follows the last failure: "Resuming" after
// data, "Reconnecting" after none.
TEST_F(DownloadTest, AFailedRequestAfterDataCountsOnFromOne) {
    host.options.ranged = false; // the one-connection path
    host.server.push_fault(host.part_path_on_host(0), Fault{FaultKind::DropAfter, 0, 30000, 0});
    host.server.push_faults(host.part_path_on_host(0), Fault{FaultKind::Status, 503}, 2);
    JobRecorder rec;
    EXPECT_EQ(run(rec).phase, GameDataPhase::ready());
    std::vector<std::string> retries;
    // Keeps the two retry wordings and drops the transfer lines between them, so that the order of
    // the retries can be compared exactly.
    for (const auto& s : rec.statuses())
        if (s.starts_with("Resuming") || s.starts_with("Reconnecting")) retries.push_back(s);
    EXPECT_EQ(retries, (std::vector<std::string>{"Resuming Part 1/3 (0 MB saved, retry 1/15)...",
                                                 "Reconnecting Part 1/3 (retry 2/15)...",
                                                 "Reconnecting Part 1/3 (retry 3/15)..."}));
}

// Checks both sides of the limit. Fifteen refusals use up the fifteen retries, and the last of
// these succeeds; with sixteen, the first try and all its retries have failed.
TEST_F(DownloadTest, TheSixteenthFailureInARowEndsTheJob) {
    struct Case {
        int failures;
        bool ends_ready;
    };
    for (const Case c : {Case{15, true}, Case{16, false}}) {
        // Each case needs its own host, because the parts fetched by the case before would leave
        // nothing to download.
        GameDataHost fresh;
        fresh.options.ranged = false;
        fresh.server.push_faults(fresh.part_path_on_host(0), Fault{FaultKind::Status, 503}, c.failures);
        JobRecorder rec;
        download_game_data(fresh.root.path(), rec.context(pause), fresh.endpoints, fresh.options);
        GameDataState end = rec.job.snapshot();
        EXPECT_TRUE(rec.saw_status("Reconnecting Part 1/3 (retry 1/15)..."));
        EXPECT_TRUE(rec.saw_status("Reconnecting Part 1/3 (retry 15/15)..."));
        if (c.ends_ready) {
            EXPECT_EQ(end.phase, GameDataPhase::ready());
            EXPECT_TRUE(fresh.parts_match_host());
        } else {
            // The message names the part's file, the full address asked and the status, in that
            // order.
            EXPECT_EQ(end.phase, GameDataPhase::failed(
                                     fmt::format("Download failed ({}): {}{}: status code 503", PART1,
                                                 fresh.endpoints.download_base, fresh.part_path_on_host(0))));
            // This counts GETs for any part: one try and 15 retries for the first, and so none for
            // the other two.
            EXPECT_EQ(fresh.server.get_count(), 16u);
        }
    }
}

// A body that ends without an error but too soon is treated like a break: the part on disk is
// shorter than expected, so the rest is asked for from there.
TEST_F(DownloadTest, ShortBodiesAreRetriedThenAccepted) {
    host.options.ranged = false; // the one-connection path
    // Each reply ends cleanly after a little data: the part is resumed until whole.
    host.server.push_faults(host.part_path_on_host(2), Fault{FaultKind::EndEarly, 0, 100000, 0}, 2);
    JobRecorder rec;
    EXPECT_EQ(run(rec).phase, GameDataPhase::ready());
    EXPECT_TRUE(host.parts_match_host());
    // An empty string first, as the part was not on disk, then two resumes after 100000 bytes
    // each. The third reply has no fault left and brings the rest.
    EXPECT_EQ(ranges_asked(2), (std::vector<std::string>{"", "bytes=100000-", "bytes=200000-"}));
}

// Clean but empty replies have a limit of their own. Sixteen requests are made in both cases; what
// differs is whether the sixteenth brings the part or is empty too, and in that case the job goes
// on with what it has.
TEST_F(DownloadTest, SixteenEmptyBodiesInARowLeaveThePartAsItIs) {
    struct Case {
        int empty_replies;
        bool ends_ready;
    };
    for (const Case c : {Case{15, true}, Case{16, false}}) {
        GameDataHost fresh;
        fresh.options.ranged = false;
        fresh.server.push_faults(fresh.part_path_on_host(2), Fault{FaultKind::EndEarly, 0, 0, 0},
                                 c.empty_replies);
        JobRecorder rec;
        download_game_data(fresh.root.path(), rec.context(pause), fresh.endpoints, fresh.options);
        const GameDataState end = rec.job.snapshot();
        // Empty replies are repeated quietly: neither retry wording may appear, unlike after a
        // refused or broken connection.
        EXPECT_FALSE(rec.saw_status_starting("Reconnecting")) << c.empty_replies;
        EXPECT_FALSE(rec.saw_status_starting("Resuming")) << c.empty_replies;
        EXPECT_EQ(fresh.server.get_count(fresh.part_path_on_host(2)), 16u) << c.empty_replies;
        if (c.ends_ready) {
            EXPECT_EQ(end.phase, GameDataPhase::ready());
            EXPECT_TRUE(fresh.parts_match_host());
        } else {
            // The empty part is accepted and the job moves on; extraction then meets a cut archive.
            EXPECT_TRUE(rec.saw_status("Merging & extracting 4.3 GB game data..."));
            EXPECT_EQ(testing::file_length_or_zero_for_test(fresh.part_file(2)), 0u);
            ASSERT_TRUE(end.phase.is(GameDataPhaseKind::Failed));
            // The job does not fail at the download step for an empty part. The error comes later
            // and is reported as a fault of the archive.
            EXPECT_TRUE(end.phase.failure.starts_with("Invalid archive: ")) << end.phase.failure;
        }
    }
}

// Stops the job at several points and starts it again on the same folder. The second run may rely
// on nothing but the files, as it gets a new recorder.
TEST_F(DownloadTest, PausingAnywhereAndStartingAgainEndsByteIdentical) {
    const std::uint64_t total = host.archive.size();
    // The points run from the first byte received to 100 bytes before the end, so the pause falls
    // on different mixes of finished, partial and untouched parts.
    for (std::uint64_t at : {std::uint64_t{1}, total / 3 + 5000, total / 2, total - 100}) {
        GameDataHost fresh;
        StopFlag flag = make_stop_flag();
        JobRecorder first;
        // The flag is raised from inside the publish callback, which ties the pause to a byte
        // count and not to the speed of the machine.
        first.on_publish = [&](const GameDataState& s) {
            if (s.phase.is(GameDataPhaseKind::Downloading) && s.done_bytes >= at) flag->store(true);
        };
        download_game_data(fresh.root.path(), first.context(flag), fresh.endpoints, fresh.options);
        GameDataState paused = first.job.snapshot();
        ASSERT_EQ(paused.phase, GameDataPhase::paused()) << at;
        EXPECT_EQ(paused.speed_mb_s, 0.0);
        // The paused status has to agree with the files themselves, so the expected figure is
        // summed from their lengths and not taken from the job's own counter.
        std::uint64_t on_disk = 0;
        for (std::size_t i = 0; i < 3; ++i)
            on_disk += testing::file_length_or_zero_for_test(fresh.part_file(i));
        EXPECT_EQ(paused.status, fmt::format("Paused: {} / {} MB", on_disk >> 20, total >> 20));
        const std::size_t gets_before = fresh.server.get_count();
        // Counted between the two runs, while the files are still as the pause left them. Each
        // part shorter than the host's copy should cost exactly one more GET.
        std::size_t incomplete = 0;
        for (std::size_t i = 0; i < 3; ++i)
            incomplete += testing::file_length_or_zero_for_test(fresh.part_file(i)) < fresh.parts[i].size();

        // Without this the second run would find the flag still raised and pause again.
        flag->store(false);
        JobRecorder second;
        download_game_data(fresh.root.path(), second.context(flag), fresh.endpoints, fresh.options);
        EXPECT_EQ(second.job.snapshot().phase, GameDataPhase::ready()) << at;
        EXPECT_TRUE(fresh.parts_match_host()) << at;
        // Parts finished before the pause are not asked for again.
        EXPECT_EQ(fresh.server.get_count(), gets_before + incomplete) << at;
    }
}

// A stalled connection delivers nothing that could wake the job, so the pause has to cut into the
// blocked read itself.
TEST_F(DownloadTest, APauseReachesAStalledConnection) {
    host.options.client.read_timeout = std::chrono::milliseconds(60000); // only the pause can end this stall
    host.server.push_fault(host.part_path_on_host(1), Fault{FaultKind::Stall, 0, 20000, 0});
    // Raises the pause at the moment the host goes silent, after it has sent 20000 bytes, so no
    // sleep is needed to hit the stall.
    host.server.on_stall([this] { pause->store(true); });
    JobRecorder rec;
    GameDataState end = run(rec);
    EXPECT_EQ(end.phase, GameDataPhase::paused());
    EXPECT_FALSE(rec.saw_status_starting("Resuming"));
    // Whatever of the stalled reply had arrived is kept; nothing beyond it.
    EXPECT_LE(testing::file_length_or_zero_for_test(host.part_file(1)), 20000u);
    // Whatever length was kept, it must be a true prefix of the part; otherwise a later resume
    // would append to wrong bytes.
    EXPECT_EQ(testing::read_file(host.part_file(1)),
              host.parts[1].substr(0, testing::file_length_or_zero_for_test(host.part_file(1))));
}

TEST_F(DownloadTest, CompletePartsAreNotFetchedAgain) {
    for (std::size_t i = 0; i < 3; ++i)
        testing::write_file(host.part_file(i), host.parts[i]);
    JobRecorder rec;
    EXPECT_EQ(run(rec).phase, GameDataPhase::ready());
    // Only GETs are counted here, so asking the host for sizes does not disturb the zero.
    EXPECT_EQ(host.server.get_count(), 0u);
    // The second status, right after the connecting line: no transfer line or retry may come
    // between.
    EXPECT_EQ(rec.statuses()[1], "Merging & extracting 4.3 GB game data...");
    EXPECT_TRUE(host.parts_match_host());

    // A part longer than the host says counts as complete and is left as it is.
    testing::write_file(host.part_file(1), host.parts[1] + "extra");
    JobRecorder again;
    run(again);
    // The count covers both runs, so it also shows that the overlong part was not fetched anew.
    EXPECT_EQ(host.server.get_count(), 0u);
    EXPECT_EQ(testing::read_file(host.part_file(1)), host.parts[1] + "extra");
}

// Shows the default total before the host has said anything. The paused line rounds down:
// 4548400000 / 1048576 is 4337.7, shown as 4337 MB.
TEST_F(DownloadTest, WithoutSizesFromTheHostTheDefaultsStand) {
    host.server.refuse_head(405);
    pause->store(true); // seen before the probe: nothing is asked at all
    JobRecorder rec;
    GameDataState end = run(rec);
    EXPECT_EQ(end.total_bytes, 4548400000ULL);
    EXPECT_EQ(end.phase, GameDataPhase::paused());
    EXPECT_EQ(end.status, "Paused: 0 / 4337 MB");
    EXPECT_EQ(host.server.get_count(), 0u);
}

// When sizes are unknown, a complete part looks short against its default size, so the job asks
// for bytes from its end onward. The host's 416 reply carries the true length, and a match with
// the file on disk means the part is whole.
TEST_F(DownloadTest, WithoutHeadACompletePartIsToldByA416ForItsLength) {
    host.server.refuse_head(405); // so each part is expected at its default size
    for (std::size_t i = 0; i < 3; ++i)
        testing::write_file(host.part_file(i), host.parts[i]);
    JobRecorder rec;
    EXPECT_EQ(run(rec).phase, GameDataPhase::ready());
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(ranges_asked(i), std::vector<std::string>{fmt::format("bytes={}-", host.parts[i].size())});
    // The 416 is an answer and not a failure, so it must not use up a retry or show one.
    EXPECT_FALSE(rec.saw_status_starting("Reconnecting"));
    EXPECT_TRUE(host.parts_match_host());
}

// The size probe comes before any transfer and must be just as easy to interrupt. The job runs on
// a thread because a probe that ignored the pause would block the test for good.
TEST_F(DownloadTest, APauseEndsAStalledSizeProbe) {
    host.options.client.read_timeout = std::chrono::milliseconds(0); // nothing but the pause ends it
    host.server.stall_head();
    host.server.on_stall([this] { pause->store(true); });
    JobRecorder rec;
    std::thread job([&] { run(rec); });
    const bool paused =
        rec.wait_for([](const GameDataState& s) { return s.phase.is(GameDataPhaseKind::Paused); },
                     std::chrono::seconds(20));
    host.server.release_stalls(); // lets the job end even when the pause did not reach it
    // The join has to come before the assertion: a failing ASSERT leaves the function, and
    // destroying a thread that is still joinable ends the whole program.
    job.join();
    ASSERT_TRUE(paused) << "the HEAD request ignored the pause";
    EXPECT_EQ(host.server.get_count(), 0u);
}

// Publishing is limited to one state per interval, so the last chunk before a stall can arrive too
// early to be shown. The job must publish that count later by itself, as no further chunk comes to
// trigger it.
TEST_F(DownloadTest, TheCountOnDiskIsShownWhileTheNextChunkDoesNotCome) {
    host.options.publish_interval = std::chrono::milliseconds(250);
    // Zero switches the read timeout off, so the stall lasts until the pause below and cannot turn
    // into a retry that changes the count.
    host.options.client.read_timeout = std::chrono::milliseconds(0);
    host.server.push_fault(host.part_path_on_host(1), Fault{FaultKind::Stall, 0, 20000, 0});
    // The other parts come whole meanwhile.
    const std::uint64_t stalled_at = host.parts[0].size() + 20000 + host.parts[2].size();
    JobRecorder rec;
    std::thread job([&] { run(rec); });
    // Waits for the exact sum, which is reached only if the two whole parts and the last bytes of
    // the stalled one have all been counted.
    const bool shown = rec.wait_for([&](const GameDataState& s) { return s.done_bytes == stalled_at; });
    pause->store(true);
    job.join();
    EXPECT_TRUE(shown) << "the last bytes before the stall were never published";
    const GameDataState end = rec.job.snapshot();
    EXPECT_EQ(end.phase, GameDataPhase::paused());
    EXPECT_EQ(end.done_bytes, stalled_at) << "the paused card shows what is on disk";
    EXPECT_FLOAT_EQ(end.progress, static_cast<float>(stalled_at) / static_cast<float>(host.archive.size()));
}

// Swaps the file on the host between a pause and the resume. The kept bytes belong to the old
// file, so the resume must name the version it holds and accept a fresh start.
TEST_F(DownloadTest, APartChangedOnTheHostStartsOverInsteadOfBeingAppended) {
    host.options.ranged = false; // the one-connection path
    JobRecorder first;
    first.on_publish = [&](const GameDataState& s) {
        if (s.done_bytes >= 1000) pause->store(true);
    };
    run(first);
    ASSERT_EQ(first.job.snapshot().phase, GameDataPhase::paused());
    const std::uint64_t kept = testing::file_length_or_zero_for_test(host.part_file(0));
    ASSERT_GT(kept, 0u);

    // Read before the new file is served, because the host's tag for this path then changes with
    // it.
    const std::string old_tag = host.server.etag(host.part_path_on_host(0));
    std::string changed = host.parts[0];
    // One changed byte at the front keeps the length equal, so neither the size nor the resumed
    // tail could reveal the change; the tag has to.
    changed[0] ^= 0x55;
    host.server.serve(host.part_path_on_host(0), changed);
    pause->store(false);
    JobRecorder second;
    run(second);
    const auto asked = host.server.requests();
    // Looks for the request that continued at the kept length. Its If-Range header holds the old
    // tag, so a host whose file has changed answers with the whole new file instead of the rest.
    const auto resumed = std::find_if(asked.begin(), asked.end(), [&](const testing::RecordedRequest& r) {
        return r.method == "GET" && r.range == fmt::format("bytes={}-", kept);
    });
    ASSERT_NE(resumed, asked.end());
    EXPECT_EQ(resumed->if_range, old_tag);
    EXPECT_EQ(testing::read_file(host.part_file(0)), changed) << "the new file came whole";
}

// The space check comes between the size probe and the first GET, and a part already on disk does
// not exempt the job from it.
TEST_F(DownloadTest, NotEnoughSpaceStopsBeforeAnyByteIsFetched) {
    testing::write_file(host.part_file(0), host.parts[0]);
    host.options.free_space = [](const fs::path&) { return std::optional<std::uint64_t>(1000); };
    JobRecorder rec;
    EXPECT_EQ(run(rec).phase, GameDataPhase::failed("Not enough disk space: 0.0 GB free, 0.1 GB needed"));
    EXPECT_EQ(host.server.get_count(), 0u);
    // A part that was not there before must not even be created as an empty file.
    EXPECT_FALSE(fs::exists(host.part_file(1)));
}

// Runs the job on a record that still shows an earlier success. The first published state has to
// be recomputed from the disk, and progress may fall only where the phase changes.
TEST_F(DownloadTest, ProgressStartsAtEachStepsOwnBeginningAndNeverRunsBackwards) {
    // The record as a finished repair leaves it: at 100 %.
    struct Case {
        const char* name;
        std::size_t parts_on_disk;
    };
    for (const Case c : {Case{"nothing on disk", 0}, {"every part on disk", 3}}) {
        SCOPED_TRACE(c.name);
        GameDataHost fresh;
        for (std::size_t i = 0; i < c.parts_on_disk; ++i)
            testing::write_file(fresh.part_file(i), fresh.parts[i]);
        JobRecorder rec;
        {
            // The block releases the record's lock before the job starts, as the job has to take
            // it to publish.
            auto s = rec.job.lock();
            s->phase = GameDataPhase::ready();
            s->progress = 1.0f;
        }
        download_game_data(fresh.root.path(), rec.context(pause), fresh.endpoints, fresh.options);
        const auto seen = rec.seen();
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.front().phase, GameDataPhase::downloading());
        // From what is on disk, not the 100 % the repair left.
        std::uint64_t on_disk = 0;
        for (std::size_t i = 0; i < c.parts_on_disk; ++i)
            on_disk += fresh.parts[i].size();
        EXPECT_EQ(seen.front().done_bytes, on_disk);
        // Divides by the total that the same state carries, so the check holds whichever total was
        // known at that moment.
        EXPECT_FLOAT_EQ(seen.front().progress,
                        static_cast<float>(on_disk) / static_cast<float>(seen.front().total_bytes));
        for (std::size_t i = 1; i < seen.size(); ++i) {
            // A new phase has its own scale and may begin at zero, so neighbours from different
            // phases are not compared.
            if (seen[i].phase != seen[i - 1].phase) continue;
            EXPECT_GE(seen[i].progress, seen[i - 1].progress)
                << phase_name(seen[i].phase.kind) << " " << seen[i].status;
        }
        const auto first_extracting = std::find_if(seen.begin(), seen.end(), [](const GameDataState& s) {
            return s.phase.is(GameDataPhaseKind::Extracting);
        });
        ASSERT_NE(first_extracting, seen.end());
        EXPECT_EQ(first_extracting->progress, 0.0f);
        EXPECT_EQ(seen.back().phase, GameDataPhase::ready());
    }
}

TEST_F(DownloadTest, TheSpaceCheckCountsTheExtractionToo) {
    // Room for the parts still to fetch, but not for them and the extracted archive.
    testing::write_file(host.part_file(0), host.parts[0]);
    std::uint64_t total = 0;
    for (const std::string& part : host.parts)
        total += part.size();
    // Space is needed for the parts still missing plus the full extraction. With three parts of 10
    // MB and one on disk that is 20 + 30 = 50 MB; the part already there is not counted twice.
    const std::uint64_t needed = (total - host.parts[0].size()) + total;
    // The order matters: the refused run fetches nothing, so the need is the same for the next
    // one. Run the other way round, the parts would be on disk and one byte less would be enough.
    for (const std::uint64_t free : {needed - 1, needed}) {
        SCOPED_TRACE(free);
        host.options.free_space = [free](const fs::path&) { return std::optional<std::uint64_t>(free); };
        // The host is shared by both runs, so the count is compared with its value before each
        // run.
        const std::size_t gets = host.server.get_count();
        JobRecorder rec;
        const GameDataState end = run(rec);
        if (free < needed) {
            EXPECT_THAT(end.phase.failure, ::testing::StartsWith("Not enough disk space: "));
            EXPECT_EQ(host.server.get_count(), gets) << "refused before the first byte";
        } else {
            EXPECT_GT(host.server.get_count(), gets) << end.phase.failure;
        }
    }
}

// Errors of the local disk end the job at once with the system's reason, since asking the host
// again would not cure them.
TEST_F(DownloadTest, FileErrorsEndTheJob) {
    fs::create_directories(host.part_file(0)); // a folder where the part should be
    JobRecorder rec;
    EXPECT_EQ(run(rec).phase, GameDataPhase::failed(fmt::format("Cannot write {}: Is a directory", PART1)));

    // The folder is empty, so a plain remove is enough to make room for the link.
    fs::remove(host.part_file(0));
    // On Linux this device opens normally and then refuses each write for lack of space, which
    // separates a failing write from the failing open above.
    fs::create_symlink("/dev/full", host.part_file(0)); // every write fails
    JobRecorder full;
    EXPECT_EQ(run(full).phase, GameDataPhase::failed("Disk error: No space left on device"));
}

// The job's clock, waits and chance under the test's control: waits are recorded and move the clock
// at once, so minutes of retrying take no time.
struct FakeTime {
    // The state is held by shared pointers, so the functions placed in the options work on the
    // same clock and list as the test and keep them alive for as long as the options exist.
    std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();
    std::shared_ptr<SteadyTime> now = std::make_shared<SteadyTime>();
    std::shared_ptr<std::vector<std::chrono::milliseconds>> waits =
        std::make_shared<std::vector<std::chrono::milliseconds>>();

    // Replaces the clock, the wait and the jitter of one options object. It must be called before
    // the job starts; the jitter value is the factor by which waits are scaled, so 1.0 gives the
    // full ceiling.
    void install(GameDataOptions& options, double jitter = 1.0) const {
        options.now = [m = mutex, t = now] {
            std::lock_guard lock(*m);
            return *t;
        };
        // The second argument, a callback that could end a wait early, is ignored: a fake wait
        // takes its full span in no real time. The lock is needed because the job may read the
        // clock from another thread.
        options.wait = [m = mutex, t = now, w = waits](std::chrono::milliseconds span,
                                                       const std::function<bool()>&) {
            std::lock_guard lock(*m);
            w->push_back(span);
            *t += span;
        };
        options.jitter = [jitter] { return jitter; };
    }
    // Returns a copy made under the lock, so the caller can walk it without holding on to the
    // shared list.
    std::vector<std::chrono::milliseconds> recorded() const {
        std::lock_guard lock(*mutex);
        return *waits;
    }
    // Fake seconds: they pass only through recorded waits, so the real time a transfer takes adds
    // nothing.
    double seconds_since(SteadyTime start) const {
        std::lock_guard lock(*mutex);
        return std::chrono::duration<double>(*now - start).count();
    }
};

// Does what the fixture's ranges_asked does, for tests that create a host of their own.
std::vector<std::string> ranges_asked_of(const GameDataHost& host, std::size_t i) {
    std::vector<std::string> out;
    for (const auto& r : host.server.requests())
        if (r.method == "GET" && r.path == host.part_path_on_host(i)) out.push_back(r.range);
    return out;
}

// Plain numbers compare directly with a written list and print readably when they differ.
std::vector<std::int64_t> in_ms(const std::vector<std::chrono::milliseconds>& waits) {
    std::vector<std::int64_t> out;
    for (auto w : waits)
        out.push_back(w.count());
    return out;
}

// The ceiling doubles with each failure in a row until the cap: 100, 200, 400, and then 400 again
// where 800 would be due. Data received in between sets it back to the first step.
TEST_F(DownloadTest, RetriesBackOffExponentiallyUpToTheCap) {
    host.options.ranged = false; // the one-connection path
    FakeTime time;
    time.install(host.options, 1.0); // every wait at its ceiling
    host.options.retry_pause = std::chrono::milliseconds(100);
    host.options.retry_cap = std::chrono::milliseconds(400);
    host.server.push_faults(host.part_path_on_host(0), Fault{FaultKind::Status, 503}, 5);
    // The drop delivers 30000 bytes and so begins a new count with a wait of 100; the 500 after it
    // brings nothing and waits 200.
    host.server.push_fault(host.part_path_on_host(1), Fault{FaultKind::DropAfter, 0, 30000, 0});
    host.server.push_fault(host.part_path_on_host(1), Fault{FaultKind::Status, 500});
    JobRecorder rec;
    EXPECT_EQ(run(rec).phase, GameDataPhase::ready());
    // Part 1: five failures in a row; part 2: a break after data starts the count over.
    EXPECT_EQ(in_ms(time.recorded()), (std::vector<std::int64_t>{100, 200, 400, 400, 400, 100, 200}));

    // The waits are drawn from [0, ceiling]: chance scales them.
    GameDataHost fresh;
    fresh.options.ranged = false;
    FakeTime half;
    // Half of each ceiling: 100, 200, 400 and 400 become 50, 100, 200 and 200. The cap applies
    // before the scaling, otherwise the fourth wait would be 400.
    half.install(fresh.options, 0.5);
    fresh.options.retry_pause = std::chrono::milliseconds(100);
    fresh.options.retry_cap = std::chrono::milliseconds(400);
    fresh.server.push_faults(fresh.part_path_on_host(0), Fault{FaultKind::Status, 503}, 4);
    JobRecorder again;
    download_game_data(fresh.root.path(), again.context(pause), fresh.endpoints, fresh.options);
    EXPECT_EQ(in_ms(half.recorded()), (std::vector<std::int64_t>{50, 100, 200, 200}));
}

// A start while the host is down or busy: the first size is asked again under the backoff, one
// request at a time, and once the host answers the rest come as the come-back's steps and the parts
// still go by ranges. A host down for good ends the job at the attempt limit, having asked nothing else.
TEST_F(DownloadTest, AStartDuringAnOutageWaitsForTheSizesAndStillGoesByRanges) {
    // Describes an outage at the size probe: the status the host refuses with and how many HEAD
    // requests it refuses before it answers.
    struct Case {
        int status;
        int refusals; // negative: every HEAD
    };
    for (const Case c : {Case{503, 3}, Case{429, 1}, Case{503, -1}}) {
        GameDataHost fresh;
        FakeTime time;
        time.install(fresh.options, 1.0);
        fresh.options.retry_pause = std::chrono::milliseconds(100);
        fresh.options.retry_cap = std::chrono::milliseconds(400);
        fresh.server.refuse_head(c.status, c.refusals);
        JobRecorder rec;
        download_game_data(fresh.root.path(), rec.context(pause), fresh.endpoints, fresh.options);
        const GameDataState end = rec.job.snapshot();
        std::size_t heads = 0;
        for (const auto& r : fresh.server.requests())
            heads += r.method == "HEAD";
        EXPECT_TRUE(rec.saw_status("Reconnecting Part 1/3 (retry 1/15)...")) << c.refusals;
        const auto waits = in_ms(time.recorded());
        if (c.refusals < 0) {
            EXPECT_EQ(end.phase, GameDataPhase::failed(fmt::format(
                                     "Download failed ({}): {}: status code {}", PART1,
                                     game_data_part_request(fresh.endpoints, PART1).url, c.status)));
            // The first try and the allowed retries, all for the first part's size. The other
            // sizes are not asked for while the host is down.
            EXPECT_EQ(heads, MAX_RETRIES + 1u);
            EXPECT_EQ(fresh.server.get_count(), 0u);
            // One wait fewer than requests: after the last failure the job ends without waiting
            // again.
            EXPECT_EQ(waits.size(), MAX_RETRIES);
            continue;
        }
        EXPECT_EQ(end.phase, GameDataPhase::ready()) << c.refusals;
        EXPECT_TRUE(fresh.parts_match_host());
        // The refused requests all concern the first part; then each of the three parts is
        // answered once. Three refusals therefore make six HEADs, one refusal makes four.
        EXPECT_EQ(heads, static_cast<std::size_t>(c.refusals) + 3);
        // The backoff's waits, then one come-back step before each other size and before the pool.
        const std::vector<std::int64_t> backoff = {100, 200, 400};
        // Takes as many backoff steps as there were refusals: {100, 200, 400} for three, {100} for
        // one.
        std::vector<std::int64_t> expected(backoff.begin(), backoff.begin() + c.refusals);
        expected.insert(expected.end(), 3, COME_BACK_MOST.count());
        // More waits may follow once the transfer has begun, so only the beginning is compared.
        // Without this check the iterator below could run past the end of a shorter list.
        ASSERT_GE(waits.size(), expected.size());
        EXPECT_EQ(std::vector<std::int64_t>(waits.begin(), waits.begin() + expected.size()), expected);
        // A range from byte 0 marks the ranged path. The one-connection path sends no range for a
        // part that is not on disk, so falling back to it would show as an empty string here.
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(ranges_asked_of(fresh, i).front().rfind("bytes=0-", 0), 0u) << i;
    }
}

// A Retry-After value replaces the backoff, whether it is a number of seconds or a date, and is
// capped at 600 s. The wait is cut into steps of one second so that the status can count down.
TEST_F(DownloadTest, ABusyHostIsAskedAgainWhenItSaysAndTheCardCountsDown) {
    struct Case {
        int status;
        std::string retry_after;
        std::int64_t waited_s; // in whole seconds, one status line each
    };
    // Writes the moment that many seconds from now as an HTTP date, always in GMT. The format has
    // no fractions of a second, which is why a date can come out up to a second short.
    const auto in = [](int seconds) {
        const std::time_t at = std::time(nullptr) + seconds;
        std::tm utc{};
        gmtime_r(&at, &utc);
        char text[64];
        std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &utc);
        return std::string(text);
    };
    const Case cases[] = {
        {503, "4", 4},         {429, "2", 2},
        {503, "in 3", 3},    // a date: 2 or 3 s are left by the time it is read
        {503, "86400", 600}, // capped at ten minutes
        {503, "in 7200", 600},
    };
    // Copied, not referenced: the table is const, and the copy's "in N" placeholder is replaced by
    // a real date.
    for (Case c : cases) {
        // A date is taken when its case runs, not when the table is built: the cases before it take time.
        if (c.retry_after.starts_with("in ")) c.retry_after = in(std::stoi(c.retry_after.substr(3)));
        GameDataHost fresh;
        FakeTime time;
        time.install(fresh.options);
        // If the header were ignored, the job would wait by the backoff from a ceiling of 60 s,
        // and the check for steps of 1000 ms would fail.
        fresh.options.retry_pause = std::chrono::milliseconds(60000); // any backoff would show
        Fault busy{FaultKind::Status, c.status};
        busy.retry_after = c.retry_after;
        fresh.server.push_fault(fresh.part_path_on_host(1), busy);
        JobRecorder rec;
        download_game_data(fresh.root.path(), rec.context(pause), fresh.endpoints, fresh.options);
        EXPECT_EQ(rec.job.snapshot().phase, GameDataPhase::ready()) << c.retry_after;
        EXPECT_TRUE(fresh.parts_match_host());
        const auto waits = time.recorded();
        std::int64_t total = 0;
        for (auto w : waits) {
            EXPECT_EQ(w.count(), 1000) << c.retry_after;
            total += w.count();
        }
        // The comma tells a date from a number. Dates below the cap may lose a second: "in 3"
        // allows 2000 to 3000 ms. The date two hours ahead is cut to 600 s, so it has to match
        // exactly like the numbers.
        if (c.retry_after.find(',') != std::string::npos && c.waited_s < 600) {
            EXPECT_GE(total, (c.waited_s - 1) * 1000) << c.retry_after;
            EXPECT_LE(total, c.waited_s * 1000) << c.retry_after;
        } else {
            EXPECT_EQ(total, c.waited_s * 1000) << c.retry_after;
        }
        // Since each step lasts one second, the number of steps is also the first figure on the
        // countdown: four waits begin with "retrying in 4 s" and end with "1 s".
        const auto first = static_cast<std::int64_t>(waits.size());
        EXPECT_TRUE(rec.saw_status(fmt::format("Host busy — retrying in {} s (retry 1/15)...", first)))
            << c.retry_after;
        EXPECT_TRUE(rec.saw_status("Host busy — retrying in 1 s (retry 1/15)...")) << c.retry_after;
        // The busy reply and the one good reply after it; the countdown itself sends no requests.
        EXPECT_EQ(fresh.server.get_count(fresh.part_path_on_host(1)), 2u);
    }
}

// A host that keeps asking for patience still uses up the retries, one per reply however long its
// wait, so sixteen such replies in a row end the job.
TEST_F(DownloadTest, ABusyHostCountsAsOneRetryEach) {
    // Nothing else arrives meanwhile (bytes of another part would start the count over).
    for (std::size_t i : {1, 2})
        testing::write_file(host.part_file(i), host.parts[i]);
    FakeTime time;
    time.install(host.options);
    Fault busy{FaultKind::Status, 503};
    busy.retry_after = "1";
    host.server.push_faults(host.part_path_on_host(0), busy, 16);
    JobRecorder rec;
    const GameDataState end = run(rec);
    EXPECT_TRUE(rec.saw_status("Host busy — retrying in 1 s (retry 15/15)..."));
    EXPECT_EQ(end.phase,
              GameDataPhase::failed(fmt::format("Download failed ({}): {}{}: status code 503", PART1,
                                                host.endpoints.download_base, host.part_path_on_host(0))));
}

// Uses the real clock on purpose, as a fake wait returns immediately and could not show whether
// the pause cuts it short. The pause is raised by the first countdown line, at the start of the
// ten minutes.
TEST_F(DownloadTest, PauseActsAtOnceDuringAHostsLongWait) {
    Fault busy{FaultKind::Status, 503};
    busy.retry_after = "600";
    host.server.push_fault(host.part_path_on_host(0), busy);
    JobRecorder rec;
    rec.on_publish = [&](const GameDataState& s) {
        if (s.status.starts_with("Host busy")) pause->store(true);
    };
    std::thread job([&] { run(rec); });
    const bool paused =
        rec.wait_for([](const GameDataState& s) { return s.phase.is(GameDataPhaseKind::Paused); },
                     std::chrono::seconds(20));
    // If no countdown line appeared, nothing has raised the flag yet; this gives the join below a
    // chance to return.
    if (!paused) pause->store(true);
    job.join();
    ASSERT_TRUE(paused) << "the ten-minute wait ignored the pause";
    EXPECT_TRUE(rec.job.snapshot().status.starts_with("Paused: ")) << rec.job.snapshot().status;
    // The pause ended the wait without another request to the part.
    EXPECT_EQ(host.server.get_count(host.part_path_on_host(0)), 1u);
}

// Bytes beyond the expected size must not reach the disk, whether the body is too long or the
// announced size too small. Such a reply counts as a failed attempt, and the part is put back to
// the length it had before.
TEST_F(DownloadTest, APartNeverGrowsPastItsExpectedSize) {
    struct Case {
        const char* what;
        std::size_t on_disk;        // a correct prefix already there
        std::string announced_head; // what HEAD says of part 1, empty for the truth
        bool endless;               // the GET's body runs past the file (no length)
    };
    const Case cases[] = {
        {"a body running on past the end", 0, "", true},
        {"the same while resuming", 100000, "", true},
        {"HEAD smaller than the body", 0, "1000", false},
    };
    for (const Case& c : cases) {
        GameDataHost fresh;
        fresh.options.ranged = false;
        // The limit is what HEAD announced, even if the real file is larger: in the last case 1000
        // bytes, so the host's honest body is already too long.
        const std::uint64_t expected = c.announced_head.empty() ? fresh.parts[0].size() : 1000;
        if (c.on_disk > 0) testing::write_file(fresh.part_file(0), fresh.parts[0].substr(0, c.on_disk));
        if (!c.announced_head.empty())
            fresh.server.announce_size(fresh.part_path_on_host(0), c.announced_head);
        // Sixteen faults cover the first try and its fifteen retries, so no attempt gets a proper
        // body.
        if (c.endless)
            fresh.server.push_faults(fresh.part_path_on_host(0), Fault{FaultKind::LongBody, 0, 3000000, 0},
                                     16);
        std::uint64_t largest = 0;
        JobRecorder rec;
        // Looks at the file at each published state, because the final length alone would not show
        // that it had grown too far and been cut back.
        rec.on_publish = [&](const GameDataState&) {
            largest = std::max(largest, testing::file_length_or_zero_for_test(fresh.part_file(0)));
        };
        download_game_data(fresh.root.path(), rec.context(pause), fresh.endpoints, fresh.options);
        const GameDataState end = rec.job.snapshot();
        ASSERT_TRUE(end.phase.is(GameDataPhaseKind::Failed)) << c.what;
        EXPECT_TRUE(end.phase.failure.starts_with(fmt::format("Download failed ({}): ", PART1)))
            << end.phase.failure;
        EXPECT_NE(end.phase.failure.find(fmt::format("past the part's {} bytes", expected)),
                  std::string::npos)
            << end.phase.failure;
        EXPECT_LE(largest, expected) << c.what;
        // Nothing of a damaged reply stays: the part is what it was before.
        EXPECT_EQ(testing::read_file(fresh.part_file(0)), fresh.parts[0].substr(0, c.on_disk)) << c.what;
        EXPECT_EQ(fresh.server.get_count(fresh.part_path_on_host(0)), 16u) << c.what;
    }
}

// Announces 2^64 - 1, 2^63 and one byte more than 64 GB. Added up as 64-bit numbers they would
// wrap to a small total and could slip through the space check, so each is dropped in favour of
// the default size.
TEST_F(DownloadTest, SizesNoPartCanHaveAreRefusedAndNeverWrap) {
    host.server.announce_size(host.part_path_on_host(0), "18446744073709551615");
    host.server.announce_size(host.part_path_on_host(1), "9223372036854775808");
    host.server.announce_size(host.part_path_on_host(2), std::to_string((std::uint64_t{64} << 30) + 1));
    host.options.free_space = [&](const fs::path&) {
        return std::optional<std::uint64_t>(1000); // too little for anything: the check shows the need
    };
    JobRecorder rec;
    const GameDataState end = run(rec);
    EXPECT_EQ(end.total_bytes, 4548400000ULL) << "each part kept its default";
    // The parts and their extraction.
    EXPECT_EQ(end.phase, GameDataPhase::failed("Not enough disk space: 0.0 GB free, 8.5 GB needed"));
}

// The host sends a 206 although the version named in If-Range is not the one it has. The job must
// notice from the reply that the file differs and discard its prefix instead of joining two
// versions.
TEST_F(DownloadTest, A206OfAnotherVersionOfTheFileStartsThePartOver) {
    host.options.ranged = false; // the one-connection path
    write_part_prefix(0, 100000);
    // The inner quotes belong to the value, since an HTTP entity tag is written with them.
    testing::write_file(part_validator_path(host.part_file(0)), "\"an older file\"");
    host.server.push_fault(host.part_path_on_host(0), Fault{FaultKind::IgnoreIfRange});
    JobRecorder rec;
    EXPECT_EQ(run(rec).phase, GameDataPhase::ready());
    EXPECT_TRUE(host.parts_match_host());
    // After the mismatch the second request has no range, so it fetches the part from the
    // beginning.
    EXPECT_EQ(ranges_asked(0), (std::vector<std::string>{"bytes=100000-", ""}));
    EXPECT_TRUE(rec.saw_status("Reconnecting Part 1/3 (retry 1/15)..."));
}

// Replies that start over and break at the same place bring bytes but no progress. They must not
// reset the retry count, or such a host would keep the job busy without end.
TEST_F(DownloadTest, AHostThatIgnoresTheRangeAndBreaksOffRunsIntoTheLimit) {
    // Multiplies before dividing to stay in whole numbers: a part of 1000000 bytes gives 600000.
    const std::uint64_t sixty_percent = host.parts[0].size() * 6 / 10;
    struct Case {
        int restarts; // 200 replies to a resume that break off at 60 %
        bool ends_ready;
    };
    for (const Case c : {Case{3, true}, Case{20, false}}) {
        GameDataHost fresh;
        fresh.options.ranged = false;
        FakeTime time;
        time.install(fresh.options);
        fresh.options.retry_pause = std::chrono::milliseconds(100);
        // A cap far above the first steps keeps the early waits apart, which the comparison at the
        // end needs.
        fresh.options.retry_cap = std::chrono::milliseconds(60000);
        Fault drop{FaultKind::DropAfter, 0, sixty_percent, 0};
        fresh.server.push_fault(fresh.part_path_on_host(0), drop); // the first reply brought 60 %
        // From here on the same break comes as a 200 with the file from its first byte, so a
        // resume gains nothing over what was on disk.
        drop.ignore_range = true;
        fresh.server.push_faults(fresh.part_path_on_host(0), drop, c.restarts);
        JobRecorder rec;
        download_game_data(fresh.root.path(), rec.context(pause), fresh.endpoints, fresh.options);
        const GameDataState end = rec.job.snapshot();
        EXPECT_TRUE(rec.saw_status("Resuming Part 1/3 (0 MB saved, retry 2/15)...")) << c.restarts;
        if (c.ends_ready) {
            EXPECT_EQ(end.phase, GameDataPhase::ready());
            EXPECT_TRUE(fresh.parts_match_host());
            // The first broken reply, three restarts and the one that completes the part.
            EXPECT_EQ(fresh.server.get_count(fresh.part_path_on_host(0)), 5u);
        } else {
            ASSERT_TRUE(end.phase.is(GameDataPhaseKind::Failed));
            EXPECT_TRUE(end.phase.failure.starts_with("Network error: ")) << end.phase.failure;
            // The first break counts as retry 1 and the restarts go on from there, so fifteen of
            // the twenty queued restarts are used before the job gives up.
            EXPECT_EQ(fresh.server.get_count(fresh.part_path_on_host(0)), 16u);
        }
        // The restarts waited by the backoff (each at its ceiling here), not on a fixed beat.
        const auto waits = time.recorded();
        ASSERT_GE(waits.size(), 3u);
        // The second and third waits, 200 and 400 ms with these settings. A fixed beat would make
        // them equal.
        EXPECT_LT(waits[1], waits[2]);
    }
}

// Measures the rate in fake time, which passes only through the limiter's waits, so the result
// does not depend on the machine. The limit starts at 2 MB/s and is raised to 5 after two seconds.
TEST_F(DownloadTest, TheSpeedLimitHoldsAndFollowsAChangeDuringTheTransfer) {
    GameDataHost big(20 << 20);
    big.options.ranged = false; // the one-connection path; the pool has its own
    FakeTime time;
    time.install(big.options);
    big.options.speed_limit = make_speed_limit(2);
    const SteadyTime start = *time.now;
    std::vector<std::pair<double, std::uint64_t>> line; // fake seconds, bytes on disk
    JobRecorder rec;
    rec.on_publish = [&](const GameDataState& s) {
        if (!s.phase.is(GameDataPhaseKind::Downloading)) return;
        const double t = time.seconds_since(start);
        line.emplace_back(t, s.done_bytes);
        // Stored through the shared limit while the job is running. Later calls store the same
        // value again, which changes nothing.
        if (t >= 2.0) big.options.speed_limit->store(5);
    };
    download_game_data(big.root.path(), rec.context(pause), big.endpoints, big.options);
    EXPECT_EQ(rec.job.snapshot().phase, GameDataPhase::ready());
    EXPECT_TRUE(big.parts_match_host());
    // Gives the byte count of the last sample taken at or before t, or zero if there is none, as
    // the samples do not fall on whole seconds.
    const auto bytes_at = [&](double t) {
        std::uint64_t b = 0;
        for (const auto& [when, bytes] : line)
            if (when <= t) b = bytes;
        return static_cast<double>(b);
    };
    const double mb = 1 << 20;
    EXPECT_NEAR(bytes_at(2.0) / 2.0, 2 * mb, 0.2 * mb);
    // About 4 MB arrive in the first two seconds and the remaining 16 MB take some 3.2 more, so
    // the end lies near 5.2. An earlier end would leave too short a span to divide by below.
    ASSERT_GT(line.back().first, 4.5);
    // Within a second of the change the new rate holds.
    EXPECT_NEAR((bytes_at(line.back().first) - bytes_at(3.0)) / (line.back().first - 3.0), 5 * mb, 0.5 * mb);
    EXPECT_TRUE(rec.saw_status_starting("0 / 20 MB  •  ")) << "the first line";
    bool shown = false;
    for (const auto& s : rec.statuses())
        shown = shown || (s.ends_with(" MB/s · limit 5") && s.find(" / 20 MB  •  ") != std::string::npos);
    EXPECT_TRUE(shown);
}

// A raised or lifted limit must not stay held down by a socket buffer sized for the old one: the
// request in flight ends and the part resumes; a lowered limit keeps its connection.
TEST_F(DownloadTest, ARaisedLimitResumesThePartOnANewConnection) {
    // Part 1's request count tells whether the connection was replaced: two when the limit is
    // raised from 2 to 5 or lifted with 0, one when it is lowered from 5 to 2.
    struct Case {
        std::uint32_t from, to, gets_of_part_1;
    };
    for (const Case c : {Case{2, 5, 2}, Case{2, 0, 2}, Case{5, 2, 1}}) {
        GameDataHost limited(12 << 20);
        limited.options.ranged = false; // the one-connection path; the pool has its own
        FakeTime time;
        time.install(limited.options);
        limited.options.speed_limit = make_speed_limit(c.from);
        const SteadyTime start = *time.now;
        JobRecorder rec;
        rec.on_publish = [&](const GameDataState&) {
            // Changes the limit after one fake second, while the transfer is under way.
            if (time.seconds_since(start) >= 1.0) limited.options.speed_limit->store(c.to);
        };
        download_game_data(limited.root.path(), rec.context(pause), limited.endpoints, limited.options);
        EXPECT_EQ(rec.job.snapshot().phase, GameDataPhase::ready()) << c.from << " -> " << c.to;
        EXPECT_TRUE(limited.parts_match_host()) << c.from << " -> " << c.to;
        EXPECT_EQ(limited.server.get_count(limited.part_path_on_host(0)), c.gets_of_part_1)
            << c.from << " -> " << c.to;
    }
}

// Accepts one plus sign and surrounding blanks, and goes up to 2^64 - 1. One more than that is
// refused and not wrapped, and so are signs, fractions and trailing letters.
TEST(ContentHeaders, LengthParses) {
    EXPECT_EQ(parse_content_length("1600000000"), 1600000000u);
    EXPECT_EQ(parse_content_length("+42"), 42u);
    EXPECT_EQ(parse_content_length(" 7 "), 7u);
    EXPECT_EQ(parse_content_length("18446744073709551615"), 18446744073709551615ull);
    for (const char* bad : {"", "-1", "1.5", "abc", "12x", "++1", "18446744073709551616"})
        EXPECT_FALSE(parse_content_length(bad).has_value()) << bad;
}

// Stricter about digits than the length parser: a plus sign or inner blanks are refused, though
// the unit may be in any case. The last position counts from zero and must lie below the length,
// so 100-199/200 is valid and 100-200/200 is not.
TEST(ContentHeaders, RangeParsesAsTheHttpGrammarHasIt) {
    const auto range = [](std::uint64_t first, std::uint64_t last, std::optional<std::uint64_t> length) {
        return ContentRange{true, first, last, length};
    };
    // The form with a star for the positions, as sent with a 416. It holds no range, so both
    // positions are zero and only the length means anything.
    const auto unsatisfied = [](std::uint64_t length) { return ContentRange{false, 0, 0, length}; };
    const std::pair<const char*, std::optional<ContentRange>> cases[] = {
        {"bytes 100-199/200", range(100, 199, 200)},
        {"Bytes 100-199/200", range(100, 199, 200)},
        {"BYTES 0-0/1", range(0, 0, 1)},
        {"bytes 0-9/*", range(0, 9, std::nullopt)},
        {" bytes 5-5/6 ", range(5, 5, 6)},
        {"bytes */200", unsatisfied(200)},
        {"bytes 0-18446744073709551614/18446744073709551615",
         range(0, 18446744073709551614ull, 18446744073709551615ull)},
        {"", std::nullopt},
        {"bytes", std::nullopt},
        {"bytes 100-199", std::nullopt},     // no length
        {"bytes 100-/200", std::nullopt},    // no last position
        {"bytes -199/200", std::nullopt},    // a suffix is a request form, not a reply
        {"bytes 200-100/300", std::nullopt}, // first after last
        {"bytes 100-200/200", std::nullopt}, // last beyond the length
        {"bytes */*", std::nullopt},
        {"bytes  100-199/200", std::nullopt}, // one space only
        {"bytes=100-199/200", std::nullopt},
        {"bytes100-199/200", std::nullopt},
        {"bytes +1-2/3", std::nullopt},
        {"bytes 1-2/3x", std::nullopt},
        {"bytes 1 - 2/3", std::nullopt},
        {"bytes 0-1/18446744073709551616", std::nullopt}, // beyond 64 bits
        {"items 1-2/3", std::nullopt},
        {"bytesx 1-2/3", std::nullopt},
    };
    // The text is printed in quotes, so that an empty or blank-padded input can be recognised in a
    // failure.
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(parse_content_range(text), expected) << '"' << text << '"';
}

} // namespace
} // namespace launcher
