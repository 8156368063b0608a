#include "gamedata/content_headers.h"
#include "gamedata/download.h"
#include "gamedata/part_transfer.h"

#include "core/config.h"
#include "core/game_data_files.h"
#include "support/game_data_fixture.h"
#include "support/job_printers.h"
#include "support/zip_builder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <regex>
#include <thread>

namespace launcher {
namespace {

namespace fs = std::filesystem;
using testing::Fault;
using testing::FaultKind;
using testing::GameDataHost;
using testing::JobRecorder;

const std::string PART1 = std::string(PART_NAMES[0]);

struct DownloadTest : ::testing::Test {
    GameDataHost host;
    PauseFlag pause = make_pause_flag();

    JobState run(JobRecorder& rec) {
        download_game_data(host.root.path(), rec.context(pause), host.endpoints, host.options);
        return rec.job.snapshot();
    }
    void write_part_prefix(std::size_t i, std::size_t bytes) {
        testing::write_file(host.part_file(i), host.parts[i].substr(0, bytes));
    }
    std::vector<std::string> ranges_asked(std::size_t i) const {
        std::vector<std::string> out;
        for (const auto& r : host.server.requests())
            if (r.method == "GET" && r.path == host.part_path_on_host(i)) out.push_back(r.range);
        return out;
    }
};

TEST_F(DownloadTest, FetchesThePartsInstallsAndKeepsThem) {
    JobRecorder rec;
    JobState end = run(rec);
    EXPECT_EQ(end.phase, JobPhase::ready());
    EXPECT_EQ(end.status, "All game files verified!");
    EXPECT_TRUE(host.parts_match_host());
    EXPECT_TRUE(host.installed());
    EXPECT_FALSE(fs::exists(downloads_dir(host.root.path()) / GAME_ARCHIVE_NAME));
    EXPECT_EQ(end.total_bytes, host.archive.size());
    EXPECT_EQ(rec.statuses().front(), "Connecting to 127.0.0.1...");
    EXPECT_TRUE(rec.saw_status("Merging & extracting 4.3 GB game data..."));
    // Every transfer line: whole megabytes and a speed with exactly one decimal.
    const std::regex line(R"(\d+ / \d+ MB  •  \d+\.\d MB/s)");
    bool any = false;
    for (const auto& s : rec.seen()) {
        if (!s.phase.is(JobPhaseKind::Downloading) || !s.status.ends_with("MB/s")) continue;
        any = true;
        EXPECT_TRUE(std::regex_match(s.status, line)) << s.status;
        EXPECT_EQ(s.status.substr(0, s.status.find(' ')), std::to_string(s.done_bytes >> 20));
        EXPECT_FLOAT_EQ(s.progress,
                        static_cast<float>(s.done_bytes) / static_cast<float>(host.archive.size()));
    }
    EXPECT_TRUE(any);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(ranges_asked(i), std::vector<std::string>{""});
}

TEST_F(DownloadTest, ResumeAppendsAndARangeAnsweredWith200StartsOver) {
    write_part_prefix(0, 100000);
    testing::write_file(host.part_file(1), std::string(50000, 'G')); // not what the host has
    host.server.push_fault(host.part_path_on_host(1), Fault{FaultKind::IgnoreRange});
    JobRecorder rec;
    EXPECT_EQ(run(rec).phase, JobPhase::ready());
    EXPECT_TRUE(host.parts_match_host());
    EXPECT_EQ(ranges_asked(0), std::vector<std::string>{"bytes=100000-"});
    EXPECT_EQ(ranges_asked(1), std::vector<std::string>{"bytes=50000-"});
}

TEST_F(DownloadTest, A206ForOtherBytesIsNeverAppended) {
    write_part_prefix(0, 100000);
    host.server.push_fault(host.part_path_on_host(0), Fault{FaultKind::WrongRangeStart, 0, 0, 4096});
    JobRecorder rec;
    EXPECT_EQ(run(rec).phase, JobPhase::ready());
    EXPECT_TRUE(host.parts_match_host());
    // The wrong reply emptied the part; it was then fetched whole.
    EXPECT_EQ(ranges_asked(0), (std::vector<std::string>{"bytes=100000-", ""}));
    EXPECT_TRUE(rec.saw_status("Reconnecting Part 1/3 (retry 1/15)..."));
}

TEST_F(DownloadTest, ConnectionsThatDeliveredDataAlwaysShowRetryOne) {
    host.server.push_faults(host.part_path_on_host(0), Fault{FaultKind::DropAfter, 0, 30000, 0}, 6);
    JobRecorder rec;
    EXPECT_EQ(run(rec).phase, JobPhase::ready());
    EXPECT_TRUE(host.parts_match_host());
    EXPECT_TRUE(rec.saw_status("Resuming Part 1/3 (0 MB saved, retry 1/15)..."));
    EXPECT_FALSE(rec.saw_status_starting("Resuming Part 1/3 (0 MB saved, retry 2/15)"));
    const auto ranges = ranges_asked(0);
    ASSERT_EQ(ranges.size(), 7u);
    for (std::size_t k = 1; k < ranges.size(); ++k)
        EXPECT_EQ(ranges[k], fmt::format("bytes={}-", 30000 * k));
}

TEST_F(DownloadTest, AFailedRequestAfterDataCountsOnFromOne) {
    host.server.push_fault(host.part_path_on_host(0), Fault{FaultKind::DropAfter, 0, 30000, 0});
    host.server.push_faults(host.part_path_on_host(0), Fault{FaultKind::Status, 503}, 2);
    JobRecorder rec;
    EXPECT_EQ(run(rec).phase, JobPhase::ready());
    std::vector<std::string> retries;
    for (const auto& s : rec.statuses())
        if (s.starts_with("Resuming") || s.starts_with("Reconnecting")) retries.push_back(s);
    EXPECT_EQ(retries, (std::vector<std::string>{"Resuming Part 1/3 (0 MB saved, retry 1/15)...",
                                                 "Reconnecting Part 1/3 (retry 2/15)...",
                                                 "Reconnecting Part 1/3 (retry 3/15)..."}));
}

TEST_F(DownloadTest, TheSixteenthFailureInARowEndsTheJob) {
    struct Case {
        int failures;
        bool ends_ready;
    };
    for (const Case c : {Case{15, true}, Case{16, false}}) {
        GameDataHost fresh;
        fresh.server.push_faults(fresh.part_path_on_host(0), Fault{FaultKind::Status, 503}, c.failures);
        JobRecorder rec;
        download_game_data(fresh.root.path(), rec.context(pause), fresh.endpoints, fresh.options);
        JobState end = rec.job.snapshot();
        EXPECT_TRUE(rec.saw_status("Reconnecting Part 1/3 (retry 1/15)..."));
        EXPECT_TRUE(rec.saw_status("Reconnecting Part 1/3 (retry 15/15)..."));
        if (c.ends_ready) {
            EXPECT_EQ(end.phase, JobPhase::ready());
            EXPECT_TRUE(fresh.parts_match_host());
        } else {
            EXPECT_EQ(end.phase, JobPhase::failed(fmt::format("Download failed ({}): {}{}: status code 503",
                                                              PART1, fresh.endpoints.download_base,
                                                              fresh.part_path_on_host(0))));
            EXPECT_EQ(fresh.server.get_count(), 16u);
        }
    }
}

TEST_F(DownloadTest, ShortBodiesAreRetriedThenAccepted) {
    // Each reply ends cleanly after a little data: the part is resumed until whole.
    host.server.push_faults(host.part_path_on_host(2), Fault{FaultKind::EndEarly, 0, 100000, 0}, 2);
    JobRecorder rec;
    EXPECT_EQ(run(rec).phase, JobPhase::ready());
    EXPECT_TRUE(host.parts_match_host());
    EXPECT_EQ(ranges_asked(2), (std::vector<std::string>{"", "bytes=100000-", "bytes=200000-"}));
}

TEST_F(DownloadTest, SixteenEmptyBodiesInARowLeaveThePartAsItIs) {
    struct Case {
        int empty_replies;
        bool ends_ready;
    };
    for (const Case c : {Case{15, true}, Case{16, false}}) {
        GameDataHost fresh;
        fresh.server.push_faults(fresh.part_path_on_host(2), Fault{FaultKind::EndEarly, 0, 0, 0},
                                 c.empty_replies);
        JobRecorder rec;
        download_game_data(fresh.root.path(), rec.context(pause), fresh.endpoints, fresh.options);
        const JobState end = rec.job.snapshot();
        EXPECT_FALSE(rec.saw_status_starting("Reconnecting")) << c.empty_replies;
        EXPECT_FALSE(rec.saw_status_starting("Resuming")) << c.empty_replies;
        EXPECT_EQ(fresh.server.get_count(fresh.part_path_on_host(2)), 16u) << c.empty_replies;
        if (c.ends_ready) {
            EXPECT_EQ(end.phase, JobPhase::ready());
            EXPECT_TRUE(fresh.parts_match_host());
        } else {
            // The empty part is accepted and the job moves on; extraction then meets a cut archive.
            EXPECT_TRUE(rec.saw_status("Merging & extracting 4.3 GB game data..."));
            EXPECT_EQ(testing::file_length_or_zero_for_test(fresh.part_file(2)), 0u);
            ASSERT_TRUE(end.phase.is(JobPhaseKind::Failed));
            EXPECT_TRUE(end.phase.failure.starts_with("Invalid archive: ")) << end.phase.failure;
        }
    }
}

TEST_F(DownloadTest, PausingAnywhereAndStartingAgainEndsByteIdentical) {
    const std::uint64_t total = host.archive.size();
    for (std::uint64_t at : {std::uint64_t{1}, total / 3 + 5000, total / 2, total - 100}) {
        GameDataHost fresh;
        PauseFlag flag = make_pause_flag();
        JobRecorder first;
        first.on_publish = [&](const JobState& s) {
            if (s.phase.is(JobPhaseKind::Downloading) && s.done_bytes >= at) flag->store(true);
        };
        download_game_data(fresh.root.path(), first.context(flag), fresh.endpoints, fresh.options);
        JobState paused = first.job.snapshot();
        ASSERT_EQ(paused.phase, JobPhase::paused()) << at;
        EXPECT_EQ(paused.speed_mb_s, 0.0);
        std::uint64_t on_disk = 0;
        for (std::size_t i = 0; i < 3; ++i)
            on_disk += testing::file_length_or_zero_for_test(fresh.part_file(i));
        EXPECT_EQ(paused.status, fmt::format("Paused: {} / {} MB", on_disk >> 20, total >> 20));
        const std::size_t gets_before = fresh.server.get_count();
        std::size_t incomplete = 0;
        for (std::size_t i = 0; i < 3; ++i)
            incomplete += testing::file_length_or_zero_for_test(fresh.part_file(i)) < fresh.parts[i].size();

        flag->store(false);
        JobRecorder second;
        download_game_data(fresh.root.path(), second.context(flag), fresh.endpoints, fresh.options);
        EXPECT_EQ(second.job.snapshot().phase, JobPhase::ready()) << at;
        EXPECT_TRUE(fresh.parts_match_host()) << at;
        // Parts finished before the pause are not asked for again.
        EXPECT_EQ(fresh.server.get_count(), gets_before + incomplete) << at;
    }
}

TEST_F(DownloadTest, APauseReachesAStalledConnection) {
    host.options.client.read_timeout = std::chrono::milliseconds(60000); // only the pause can end this stall
    host.server.push_fault(host.part_path_on_host(1), Fault{FaultKind::Stall, 0, 20000, 0});
    host.server.on_stall([this] { pause->store(true); });
    JobRecorder rec;
    JobState end = run(rec);
    EXPECT_EQ(end.phase, JobPhase::paused());
    EXPECT_FALSE(rec.saw_status_starting("Resuming"));
    // Whatever of the stalled reply had arrived is kept; nothing beyond it.
    EXPECT_LE(testing::file_length_or_zero_for_test(host.part_file(1)), 20000u);
    EXPECT_EQ(testing::read_file(host.part_file(1)),
              host.parts[1].substr(0, testing::file_length_or_zero_for_test(host.part_file(1))));
}

TEST_F(DownloadTest, CompletePartsAreNotFetchedAgain) {
    for (std::size_t i = 0; i < 3; ++i)
        testing::write_file(host.part_file(i), host.parts[i]);
    JobRecorder rec;
    EXPECT_EQ(run(rec).phase, JobPhase::ready());
    EXPECT_EQ(host.server.get_count(), 0u);
    EXPECT_EQ(rec.statuses()[1], "Merging & extracting 4.3 GB game data...");
    EXPECT_TRUE(host.parts_match_host());

    // A part longer than the host says counts as complete and is left as it is.
    testing::write_file(host.part_file(1), host.parts[1] + "extra");
    JobRecorder again;
    run(again);
    EXPECT_EQ(host.server.get_count(), 0u);
    EXPECT_EQ(testing::read_file(host.part_file(1)), host.parts[1] + "extra");
}

TEST_F(DownloadTest, WithoutSizesFromTheHostTheDefaultsStand) {
    host.server.refuse_head(405);
    pause->store(true); // seen before the probe: nothing is asked at all
    JobRecorder rec;
    JobState end = run(rec);
    EXPECT_EQ(end.total_bytes, 4548400000ULL);
    EXPECT_EQ(end.phase, JobPhase::paused());
    EXPECT_EQ(end.status, "Paused: 0 / 4337 MB");
    EXPECT_EQ(host.server.get_count(), 0u);
}

TEST_F(DownloadTest, WithoutHeadACompletePartIsToldByA416ForItsLength) {
    host.server.refuse_head(405); // so each part is expected at its default size
    for (std::size_t i = 0; i < 3; ++i)
        testing::write_file(host.part_file(i), host.parts[i]);
    JobRecorder rec;
    EXPECT_EQ(run(rec).phase, JobPhase::ready());
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(ranges_asked(i), std::vector<std::string>{fmt::format("bytes={}-", host.parts[i].size())});
    EXPECT_FALSE(rec.saw_status_starting("Reconnecting"));
    EXPECT_TRUE(host.parts_match_host());
}

TEST_F(DownloadTest, APauseEndsAStalledSizeProbe) {
    host.options.client.read_timeout = std::chrono::milliseconds(0); // nothing but the pause ends it
    host.server.stall_head();
    host.server.on_stall([this] { pause->store(true); });
    JobRecorder rec;
    std::thread job([&] { run(rec); });
    const bool paused = rec.wait_for([](const JobState& s) { return s.phase.is(JobPhaseKind::Paused); },
                                     std::chrono::seconds(20));
    host.server.release_stalls(); // lets the job end even when the pause did not reach it
    job.join();
    ASSERT_TRUE(paused) << "the HEAD request ignored the pause";
    EXPECT_EQ(host.server.get_count(), 0u);
}

TEST_F(DownloadTest, TheCountOnDiskIsShownWhileTheNextChunkDoesNotCome) {
    host.options.publish_interval = std::chrono::milliseconds(250);
    host.options.client.read_timeout = std::chrono::milliseconds(0);
    host.server.push_fault(host.part_path_on_host(1), Fault{FaultKind::Stall, 0, 20000, 0});
    const std::uint64_t stalled_at = host.parts[0].size() + 20000;
    JobRecorder rec;
    std::thread job([&] { run(rec); });
    const bool shown = rec.wait_for([&](const JobState& s) { return s.done_bytes == stalled_at; });
    pause->store(true);
    job.join();
    EXPECT_TRUE(shown) << "the last bytes before the stall were never published";
    const JobState end = rec.job.snapshot();
    EXPECT_EQ(end.phase, JobPhase::paused());
    EXPECT_EQ(end.done_bytes, stalled_at) << "the paused card shows what is on disk";
    EXPECT_FLOAT_EQ(end.progress, static_cast<float>(stalled_at) / static_cast<float>(host.archive.size()));
}

TEST_F(DownloadTest, APartChangedOnTheHostStartsOverInsteadOfBeingAppended) {
    JobRecorder first;
    first.on_publish = [&](const JobState& s) {
        if (s.done_bytes >= 1000) pause->store(true);
    };
    run(first);
    ASSERT_EQ(first.job.snapshot().phase, JobPhase::paused());
    const std::uint64_t kept = testing::file_length_or_zero_for_test(host.part_file(0));
    ASSERT_GT(kept, 0u);

    const std::string old_tag = host.server.etag(host.part_path_on_host(0));
    std::string changed = host.parts[0];
    changed[0] ^= 0x55;
    host.server.serve(host.part_path_on_host(0), changed);
    pause->store(false);
    JobRecorder second;
    run(second);
    const auto asked = host.server.requests();
    const auto resumed = std::find_if(asked.begin(), asked.end(), [&](const testing::RecordedRequest& r) {
        return r.method == "GET" && r.range == fmt::format("bytes={}-", kept);
    });
    ASSERT_NE(resumed, asked.end());
    EXPECT_EQ(resumed->if_range, old_tag);
    EXPECT_EQ(testing::read_file(host.part_file(0)), changed) << "the new file came whole";
}

TEST_F(DownloadTest, NotEnoughSpaceStopsBeforeAnyByteIsFetched) {
    testing::write_file(host.part_file(0), host.parts[0]);
    host.options.free_space = [](const fs::path&) { return std::optional<std::uint64_t>(1000); };
    JobRecorder rec;
    EXPECT_EQ(run(rec).phase, JobPhase::failed("Not enough disk space: 0.0 GB free, 0.1 GB needed"));
    EXPECT_EQ(host.server.get_count(), 0u);
    EXPECT_FALSE(fs::exists(host.part_file(1)));
}

TEST_F(DownloadTest, TheSpaceCheckCountsTheExtractionToo) {
    // Room for the parts still to fetch, but not for them and the extracted archive.
    testing::write_file(host.part_file(0), host.parts[0]);
    std::uint64_t total = 0;
    for (const std::string& part : host.parts)
        total += part.size();
    const std::uint64_t needed = (total - host.parts[0].size()) + total;
    for (const std::uint64_t free : {needed - 1, needed}) {
        SCOPED_TRACE(free);
        host.options.free_space = [free](const fs::path&) { return std::optional<std::uint64_t>(free); };
        const std::size_t gets = host.server.get_count();
        JobRecorder rec;
        const JobState end = run(rec);
        if (free < needed) {
            EXPECT_THAT(end.phase.failure, ::testing::StartsWith("Not enough disk space: "));
            EXPECT_EQ(host.server.get_count(), gets) << "refused before the first byte";
        } else {
            EXPECT_GT(host.server.get_count(), gets) << end.phase.failure;
        }
    }
}

TEST_F(DownloadTest, FileErrorsEndTheJob) {
    fs::create_directories(host.part_file(0)); // a folder where the part should be
    JobRecorder rec;
    EXPECT_EQ(run(rec).phase, JobPhase::failed(fmt::format("Cannot write {}: Is a directory", PART1)));

    fs::remove(host.part_file(0));
    fs::create_symlink("/dev/full", host.part_file(0)); // every write fails
    JobRecorder full;
    EXPECT_EQ(run(full).phase, JobPhase::failed("Disk error: No space left on device"));
}

TEST(ContentHeaders, LengthParses) {
    EXPECT_EQ(parse_content_length("1600000000"), 1600000000u);
    EXPECT_EQ(parse_content_length("+42"), 42u);
    EXPECT_EQ(parse_content_length(" 7 "), 7u);
    EXPECT_EQ(parse_content_length("18446744073709551615"), 18446744073709551615ull);
    for (const char* bad : {"", "-1", "1.5", "abc", "12x", "++1", "18446744073709551616"})
        EXPECT_FALSE(parse_content_length(bad).has_value()) << bad;
}

TEST(ContentHeaders, RangeParsesAsTheHttpGrammarHasIt) {
    const auto range = [](std::uint64_t first, std::uint64_t last, std::optional<std::uint64_t> length) {
        return ContentRange{true, first, last, length};
    };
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
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(parse_content_range(text), expected) << '"' << text << '"';
}

} // namespace
} // namespace launcher
