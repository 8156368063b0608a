#include "gamedata/range_fetch.h"

#include "core/game_data_files.h"
#include "core/part_ranges.h"
#include "gamedata/download.h"
#include "support/disk_steps.h"
#include "support/game_data_fixture.h"
#include "support/job_printers.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <regex>

namespace launcher {
namespace {

namespace fs = std::filesystem;
using testing::Fault;
using testing::FaultKind;
using testing::GameDataHost;
using testing::JobRecorder;

// Parts of about 1 MiB each, fetched in 64 KiB ranges, so every part is many ranges.
struct RangeFetchTest : ::testing::Test {
    GameDataHost host{3 << 20};
    StopFlag pause = make_stop_flag();
    RangedRules rules;

    RangeFetchTest() {
        rules.range_bytes = 64 << 10;
        rules.min_split_bytes = 16 << 10;
        rules.measure_window = std::chrono::milliseconds(100);
    }
    std::vector<RangedPart> parts() const {
        std::vector<RangedPart> out;
        for (std::size_t i = 0; i < 3; ++i)
            out.push_back({std::string(PART_NAMES[i]), host.part_file(i), host.parts[i].size()});
        return out;
    }
    RangedOutcome fetch(JobRecorder& rec, const RangedHooks& hooks = {}) {
        fs::create_directories(host.part_file(0).parent_path());
        const auto list = parts();
        return fetch_parts_by_ranges(host.endpoints, list, rec.context(pause), host.options, hooks, rules);
    }
    std::vector<std::string> ranges_asked(std::size_t i) const {
        std::vector<std::string> out;
        for (const auto& r : host.server.requests())
            if (r.method == "GET" && r.path == host.part_path_on_host(i)) out.push_back(r.range);
        return out;
    }
    // [first, last] of every "bytes=A-B" asked for part i.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> spans_asked(std::size_t i) const {
        std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
        const std::regex form(R"(bytes=(\d+)-(\d+))");
        for (const auto& r : ranges_asked(i)) {
            std::smatch m;
            if (std::regex_match(r, m, form)) out.emplace_back(std::stoull(m[1]), std::stoull(m[2]));
        }
        return out;
    }
    bool maps_complete() const {
        for (std::size_t i = 0; i < 3; ++i)
            if (!part_complete(part_on_disk(host.part_file(i)))) return false;
        return true;
    }
};

TEST_F(RangeFetchTest, ThePartsComeAsRangesOnSeveralConnectionsAtOnce) {
    host.server.limit_rate(4 << 20); // each reply paced, so the connections overlap
    JobRecorder rec;
    const RangedOutcome out = fetch(rec);
    EXPECT_EQ(out.end, RangedEnd::Complete) << out.error;
    EXPECT_TRUE(host.parts_match_host());
    EXPECT_TRUE(maps_complete());
    EXPECT_GE(host.server.peak_concurrent_bodies(), 4);
    for (std::size_t i = 0; i < 3; ++i) {
        // Every asked range lies within the part and none is asked twice on a clean run.
        auto spans = spans_asked(i);
        ASSERT_FALSE(spans.empty());
        std::sort(spans.begin(), spans.end());
        for (std::size_t k = 0; k < spans.size(); ++k) {
            EXPECT_LT(spans[k].second, host.parts[i].size());
            if (k > 0) {
                EXPECT_GT(spans[k].first, spans[k - 1].first);
            }
        }
    }
}

// What a kill -9 or a power cut can leave between the data and its map, and the resume from it.
TEST_F(RangeFetchTest, AKillAnywhereBetweenDataAndMapResumesByteIdentical) {
    // The file as pieces: the host's bytes or a torn write's garbage.
    struct Piece {
        std::uint64_t first, end;
        bool good;
    };
    struct Case {
        const char* cut;
        std::vector<Piece> file;          // part 1 as the kill left it
        std::optional<PartRanges> map;    // its map, nothing for none
        std::optional<PartRanges> tmp;    // a map's temporary file the rename never took
        std::vector<ByteRange> not_asked; // bytes the resume must not fetch again
        bool damaged_map = false;
    };
    const std::uint64_t size = host.parts[0].size(), a = 200000, b = 400000, c = 600000;
    const Case cases[] = {
        {"before any map: an older launcher's prefix", {{0, a, true}}, std::nullopt, std::nullopt, {{0, a}}},
        {"data written past the map, never flushed (lost or torn)",
         {{0, a, true}, {a, b, false}},
         PartRanges{size, {{0, a}}},
         std::nullopt,
         {{0, a}}},
        {"a range written out of order, the map not yet renamed",
         {{0, a, true}, {a, b, false}, {b, c, true}},
         PartRanges{size, {{0, a}}},
         PartRanges{size, {{0, a}, {b, c}}},
         {{0, a}}},
        {"the map renamed after its data was flushed",
         {{0, a, true}, {a, b, false}, {b, c, true}},
         PartRanges{size, {{0, a}, {b, c}}},
         std::nullopt,
         {{0, a}, {b, c}}},
        {"the file cut shorter than its map",
         {{0, a / 2, true}},
         PartRanges{size, {{0, a}}},
         std::nullopt,
         {{0, a / 2}}},
        {"a map of another size", {{0, a, false}}, PartRanges{size + 10, {{0, a}}}, std::nullopt, {}},
        {"a map left damaged", {{0, a, false}}, std::nullopt, std::nullopt, {}, true},
    };
    for (const Case& k : cases) {
        GameDataHost fresh{3 << 20};
        fs::create_directories(fresh.part_file(0).parent_path());
        std::string file;
        for (const Piece& p : k.file)
            file +=
                p.good ? fresh.parts[0].substr(p.first, p.end - p.first) : std::string(p.end - p.first, 'Z');
        testing::write_file(fresh.part_file(0), file);
        if (k.map) {
            ASSERT_TRUE(write_part_ranges(fresh.part_file(0), *k.map));
        }
        if (k.damaged_map)
            testing::write_file(part_ranges_path(fresh.part_file(0)), "orvel-part-ranges 1\nsize 5\n4 2\n");
        if (k.tmp)
            testing::write_file(fs::path(part_ranges_path(fresh.part_file(0))) += ".tmp",
                                part_ranges_text(*k.tmp));
        std::vector<RangedPart> list;
        for (std::size_t i = 0; i < 3; ++i)
            list.push_back({std::string(PART_NAMES[i]), fresh.part_file(i), fresh.parts[i].size()});
        JobRecorder rec;
        const RangedOutcome out =
            fetch_parts_by_ranges(fresh.endpoints, list, rec.context(pause), fresh.options, {}, rules);
        EXPECT_EQ(out.end, RangedEnd::Complete) << k.cut << ": " << out.error;
        EXPECT_TRUE(fresh.parts_match_host()) << k.cut;
        const std::regex form(R"(bytes=(\d+)-(\d+))");
        for (const auto& r : fresh.server.requests()) {
            std::smatch m;
            if (r.path != fresh.part_path_on_host(0) || !std::regex_match(r.range, m, form)) continue;
            const std::uint64_t first = std::stoull(m[1]), last = std::stoull(m[2]);
            for (const auto& kept : k.not_asked)
                EXPECT_TRUE(last < kept.first || first >= kept.end) << k.cut << ": asked " << r.range;
        }
    }
}

TEST_F(RangeFetchTest, TheMapIsRenamedInOnlyAfterItsDataIsFlushed) {
    rules.checkpoint_interval = std::chrono::milliseconds(0); // a checkpoint at every turn
    host.server.limit_rate(8 << 20);
    testing::DiskStepRecorder steps;
    JobRecorder rec;
    ASSERT_EQ(fetch(rec).end, RangedEnd::Complete);
    const auto all = steps.steps();
    for (std::size_t i = 0; i < 3; ++i) {
        const fs::path map = part_ranges_path(host.part_file(i));
        bool flushed_since_rename = true; // the first map names no data yet
        std::size_t renames = 0;
        for (const auto& s : all) {
            if (s.step == platform::DiskStep::FileFlushed && s.path == host.part_file(i))
                flushed_since_rename = true;
            if (s.step == platform::DiskStep::Renamed && s.path == map) {
                ++renames;
                if (renames > 1) {
                    EXPECT_TRUE(flushed_since_rename) << "map " << i << " rename " << renames;
                }
                flushed_since_rename = false;
            }
        }
        EXPECT_GE(renames, 2u) << i;
    }
}

// A reply for other bytes, a short one or one longer than asked is never taken for the range: the
// range is asked again and the part ends byte-identical.
TEST_F(RangeFetchTest, AWrongShortOrLongReplyIsRefusedAndTheRangeAskedAgain) {
    struct Case {
        const char* what;
        Fault fault;
        bool resumes_where_it_broke; // a short reply's bytes are kept
    };
    const Case cases[] = {
        {"wrong Content-Range", Fault{FaultKind::WrongRangeStart, 0, 0, 4096}, false},
        {"whole part as a 206", Fault{FaultKind::WholePart206}, false},
        {"short body", Fault{FaultKind::EndEarly, 0, 10000, 0}, true},
        {"body longer than asked", Fault{FaultKind::LongBody, 0, 5000, 0}, false},
    };
    for (const Case& c : cases) {
        GameDataHost fresh{3 << 20};
        fresh.server.push_fault(fresh.part_path_on_host(1), c.fault);
        std::vector<RangedPart> list;
        for (std::size_t i = 0; i < 3; ++i)
            list.push_back({std::string(PART_NAMES[i]), fresh.part_file(i), fresh.parts[i].size()});
        fs::create_directories(fresh.part_file(0).parent_path());
        JobRecorder rec;
        const RangedOutcome out =
            fetch_parts_by_ranges(fresh.endpoints, list, rec.context(pause), fresh.options, {}, rules);
        EXPECT_EQ(out.end, RangedEnd::Complete) << c.what << ": " << out.error;
        EXPECT_TRUE(fresh.parts_match_host()) << c.what;
        std::vector<std::string> asked;
        for (const auto& r : fresh.server.requests())
            if (r.method == "GET" && r.path == fresh.part_path_on_host(1)) asked.push_back(r.range);
        ASSERT_GE(asked.size(), 2u) << c.what;
        const std::string first = asked.front();
        // A short reply's bytes stay: the rest is asked from where it ended.
        const std::string again = c.resumes_where_it_broke ? "bytes=10000-" : first;
        EXPECT_NE(std::find_if(asked.begin() + 1, asked.end(),
                               [&](const std::string& r) { return r.starts_with(again); }),
                  asked.end())
            << c.what << ": " << first << " never asked again as " << again;
    }
}

// Replies that never bring the asked bytes count toward the limit, whatever else they carry; only
// new bytes at the asked offset start the count over. Both paths: the pool and one connection.
TEST(PartFaults, AHostAnsweringEveryRangeWithTheWholePartGivesUpAtTheLimit) {
    for (const bool ranged : {true, false}) {
        GameDataHost host;
        host.options.ranged = ranged;
        for (std::size_t i : {1, 2})
            testing::write_file(host.part_file(i), host.parts[i]);
        testing::write_file(host.part_file(0), host.parts[0].substr(0, 100000));
        host.server.push_faults(host.part_path_on_host(0), Fault{FaultKind::WholePart206}, 40);
        StopFlag pause = make_stop_flag();
        JobRecorder rec;
        download_game_data(host.root.path(), rec.context(pause), host.endpoints, host.options);
        const GameDataState end = rec.job.snapshot();
        ASSERT_TRUE(end.phase.is(GameDataPhaseKind::Failed)) << ranged;
        EXPECT_TRUE(end.phase.failure.starts_with(fmt::format("Download failed ({}): ", PART_NAMES[0])))
            << end.phase.failure;
        EXPECT_EQ(host.server.get_count(host.part_path_on_host(0)), 16u) << ranged;
        EXPECT_TRUE(rec.saw_status("Reconnecting Part 1/3 (retry 15/15)...")) << ranged;
        // What was on disk is still there: the wrong replies wrote nothing.
        EXPECT_EQ(testing::read_file(host.part_file(0)).substr(0, 100000), host.parts[0].substr(0, 100000));
    }
}

TEST_F(RangeFetchTest, AHostThatIgnoresRangesIsLeftToOneConnection) {
    host.server.push_fault(host.part_path_on_host(0), Fault{FaultKind::IgnoreRange});
    JobRecorder rec;
    EXPECT_EQ(fetch(rec).end, RangedEnd::NoRanges);

    // The whole job: the part that came whole starts over on one connection, the others resume
    // from their bytes without a gap.
    GameDataHost whole{3 << 20};
    whole.server.limit_rate(8 << 20);
    whole.server.push_fault(whole.part_path_on_host(0), Fault{FaultKind::IgnoreRange});
    StopFlag flag = make_stop_flag();
    JobRecorder job;
    download_game_data(whole.root.path(), job.context(flag), whole.endpoints, whole.options);
    EXPECT_EQ(job.job.snapshot().phase, GameDataPhase::ready());
    EXPECT_TRUE(whole.parts_match_host());
    const auto asked = whole.server.requests();
    EXPECT_NE(std::find_if(asked.begin(), asked.end(),
                           [&](const testing::RecordedRequest& r) {
                               return r.method == "GET" && r.path == whole.part_path_on_host(0) &&
                                      r.range.empty();
                           }),
              asked.end())
        << "part 1 was not fetched whole again";
}

TEST_F(RangeFetchTest, ABusyHostShrinksThePoolAndIsWaitedForAsAWhole) {
    host.server.limit_rate(1 << 20);
    rules.first_connections = 6;
    Fault busy{FaultKind::Status, 503};
    busy.retry_after = "1";
    bool pushed = false;
    int peak_before = 0;
    std::vector<std::string> busy_lines;
    RangedHooks hooks;
    bool measuring = false;
    hooks.on_progress = [&](const RangedProgress& p) {
        // From the probe after the wait on: the connections of before have all ended.
        if (!busy_lines.empty() && !measuring && p.connections == 1) {
            measuring = true;
            host.server.reset_peak_concurrent_bodies();
        }
        if (!pushed && p.done_bytes > (1u << 20)) {
            pushed = true;
            peak_before = host.server.peak_concurrent_bodies();
            for (std::size_t i = 0; i < 3; ++i)
                host.server.push_faults(host.part_path_on_host(i), busy, 2);
        }
    };
    hooks.on_retry = [&](PartRetry why, std::size_t, std::uint32_t attempts, std::uint64_t,
                         std::chrono::seconds left) {
        if (why != PartRetry::HostBusy) return;
        busy_lines.push_back(host_busy_status(left, attempts, MAX_RETRIES));
    };
    JobRecorder rec;
    const RangedOutcome out = fetch(rec, hooks);
    EXPECT_EQ(out.end, RangedEnd::Complete) << out.error;
    EXPECT_TRUE(host.parts_match_host());
    ASSERT_TRUE(pushed);
    EXPECT_GE(peak_before, 6);
    ASSERT_FALSE(busy_lines.empty());
    EXPECT_EQ(busy_lines.front(), "Host busy — retrying in 1 s (retry 1/15)...");
    // After the wait the pool came back smaller (half, at most).
    ASSERT_TRUE(measuring);
    EXPECT_LE(host.server.peak_concurrent_bodies(), 4);
}

TEST_F(RangeFetchTest, APerConnectionCapMakesThePoolGrow) {
    host.server.limit_rate(1 << 20); // each reply at about 1 MiB/s
    rules.first_connections = 2;
    rules.max_connections = 8;
    // The most at once as the pool counts them: the host may still be sending a reply whose rest
    // went to another connection a moment after the launcher has hung up on it.
    std::size_t most = 0;
    RangedHooks hooks;
    hooks.on_progress = [&](const RangedProgress& p) { most = std::max(most, p.connections); };
    JobRecorder rec;
    EXPECT_EQ(fetch(rec, hooks).end, RangedEnd::Complete);
    EXPECT_TRUE(host.parts_match_host());
    EXPECT_GT(host.server.peak_concurrent_bodies(), 2);
    EXPECT_GT(most, 2u);
    EXPECT_LE(most, 8u);
}

// The limit is the total's, not each connection's: counted in the job's own clock, whose waits the
// test takes over (no timing in the test itself).
TEST_F(RangeFetchTest, TheSpeedLimitHoldsForTheTotal) {
    auto now = std::make_shared<SteadyTime>();
    auto mutex = std::make_shared<std::mutex>();
    host.options.now = [=] {
        std::lock_guard lock(*mutex);
        return *now;
    };
    host.options.wait = [=](std::chrono::milliseconds span, const std::function<bool()>&) {
        std::lock_guard lock(*mutex);
        *now += span;
    };
    host.options.speed_limit = make_speed_limit(1);
    host.server.limit_rate(4 << 20); // several connections overlap
    const SteadyTime start = *now;
    JobRecorder rec;
    EXPECT_EQ(fetch(rec).end, RangedEnd::Complete);
    EXPECT_TRUE(host.parts_match_host());
    const double seconds = std::chrono::duration<double>(*now - start).count();
    const double bytes = static_cast<double>(host.archive.size());
    // The bucket lets its depth (a quarter MiB here) through at once; the rest at the rate.
    EXPECT_LE(bytes / seconds, 1.1 * (1 << 20));
    EXPECT_GE(bytes / seconds, 0.85 * (1 << 20));
    EXPECT_GE(host.server.peak_concurrent_bodies(), 2);
}

TEST_F(RangeFetchTest, APauseStopsEveryConnectionAndTheRestComesLater) {
    host.server.limit_rate(2 << 20);
    RangedHooks hooks;
    hooks.on_progress = [&](const RangedProgress& p) {
        if (p.done_bytes > (1u << 20)) pause->store(true);
    };
    JobRecorder rec;
    ASSERT_EQ(fetch(rec, hooks).end, RangedEnd::Paused);
    // Every connection closed: the host stops sending (a generous bound, not a timing).
    EXPECT_TRUE(
        testing::eventually([&] { return host.server.concurrent_bodies() == 0; }, std::chrono::seconds(5)));
    std::uint64_t kept = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        const PartRanges on_disk = part_on_disk(host.part_file(i));
        kept += written_bytes(on_disk);
        const std::string file = testing::read_file(host.part_file(i));
        for (const auto& r : on_disk.written)
            EXPECT_EQ(file.substr(r.first, r.size()), host.parts[i].substr(r.first, r.size())) << i;
    }
    EXPECT_GT(kept, 1u << 20);
    const std::size_t gets = host.server.get_count();
    pause->store(false);
    JobRecorder again;
    EXPECT_EQ(fetch(again).end, RangedEnd::Complete);
    EXPECT_TRUE(host.parts_match_host());
    EXPECT_GT(host.server.get_count(), gets);
}

TEST(TransferStatus, TheSpeedIsADashUntilMeasuredAndNeverZeroWhileBytesArrive) {
    struct Case {
        double speed;
        bool arriving;
        std::uint32_t limit;
        const char* line;
    };
    const Case cases[] = {
        {-1.0, true, 0, "35 / 179 MB  •  — MB/s"},     {-1.0, false, 0, "35 / 179 MB  •  — MB/s"},
        {0.0, false, 0, "35 / 179 MB  •  0.0 MB/s"},   {0.01, true, 0, "35 / 179 MB  •  <0.1 MB/s"},
        {12.34, true, 0, "35 / 179 MB  •  12.3 MB/s"}, {40.0, true, 5, "35 / 179 MB  •  40.0 MB/s · limit 5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(transfer_status(35u << 20, 179u << 20, c.speed, c.arriving, c.limit), c.line);
}

} // namespace
} // namespace launcher
