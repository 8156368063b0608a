/*
 * Runs repair_game_data, and fetch_part_range on its own, against a test host and a temporary
 * install, then checks the files, status texts, disk steps and requests that result. RepairHost
 * builds one archive, cuts it into three parts at known places and keeps the raw bytes, so a test
 * can work out how much a repair may fetch. A test calls install(), then damages files, removes
 * parts or queues faults, then repairs and reads the final state. That order matters, because
 * install() writes every file and part afresh and would undo earlier damage.
 */
#include "gamedata/repair.h"

#include "core/config.h"
#include "core/game_data_files.h"
#include "gamedata/archive.h"
#include "gamedata/archive_source.h"
#include "support/disk_steps.h"
#include "support/game_data_fixture.h"
#include "support/job_printers.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <set>

namespace launcher {
namespace {

namespace fs = std::filesystem;
using platform::DiskStep;
using testing::Fault;
using testing::FaultKind;
using testing::GameDataHost;
using testing::JobRecorder;
using testing::ZipEntrySpec;

// Must stay above ENTRIES: both are initialized at run time, in the order they are defined here,
// and ENTRIES copies this string.
const std::string MARKER_NAME(INSTALLED_MARKER_ENTRY);

// Builds compressible text of exactly size bytes. The loop stops at the first line that reaches or
// passes size, and the resize then cuts that line short, so the last record is usually incomplete.
std::string text_of(std::size_t size) {
    std::string out;
    for (int i = 0; out.size() < size; ++i)
        out += fmt::format("{{\"id\":{},\"name\":\"item {}\"}}\n", i, i * 7 % 1000);
    out.resize(size);
    return out;
}

// Stored and deflated files; the parts are cut inside span.bin (parts 1 and 2) and inside
// tail.bin (parts 2 and 3), and part 3 ends with the directory.
const std::vector<ZipEntrySpec> ENTRIES = {
    {MARKER_NAME, "marker", false},
    {"contents/a.bin", testing::pseudo_random_bytes(120'000, 1), false},
    {"contents/deep/span.bin", testing::pseudo_random_bytes(150'000, 2), false},
    {"contents/text.txt", text_of(60'000), true},
    {"contents/small.txt", "a small file", false},
    {"contents/tail.bin", testing::pseudo_random_bytes(50'000, 3), false},
};

// Reads a little-endian number by going from the highest byte down: the bytes 34 12 (hex) with
// width 2 give 0x12, then 0x1234. The width may be at most 4, or the upper bytes are shifted out
// of the result. The cast keeps bytes above 0x7F from being sign-extended.
std::uint32_t le(const std::string& bytes, std::size_t at, std::size_t width) {
    std::uint32_t v = 0;
    for (std::size_t i = width; i-- > 0;)
        v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
}

// The host's archive with the facts the byte counts are checked against, read from the raw bytes.
struct RepairHost : GameDataHost {
    std::vector<std::size_t> headers; // local header offsets, in entry order

    // Static because the result is an argument of the base constructor, which runs before this
    // object's members exist. The offsets come from a throwaway zip of the same ENTRIES, so they
    // fit the host's archive as long as write_zip lays out equal entries equally. Entry 2 is
    // span.bin and entry 5 is tail.bin; reordering ENTRIES moves the cuts.
    static std::vector<std::size_t> cuts() {
        testing::TempDir scratch;
        testing::write_zip(scratch / "a.zip", ENTRIES);
        const auto at = testing::local_header_offsets(scratch / "a.zip");
        return {at[2] + 75'000, at[5] + 20'000};
    }
    RepairHost() : GameDataHost(ENTRIES, cuts()) {
        testing::TempDir scratch;
        testing::write_file(scratch / "a.zip", archive);
        // Measured again from the archive the host really holds, so entry_bytes() does not depend
        // on the scratch zip used for the cuts.
        headers = testing::local_header_offsets(scratch / "a.zip");
    }
    // The entry's local header and data.
    std::uint64_t entry_bytes(std::size_t i) const {
        const std::size_t at = headers[i];
        // A zip local header is 30 fixed bytes, then the name (length at offset 26) and the extra
        // field (length at 28), then the data (compressed size at 18). This needs the size to
        // stand in the local header itself. For the deflated text.txt it counts the compressed
        // bytes, which are what travels.
        return 30 + le(archive, at + 26, 2) + le(archive, at + 28, 2) + le(archive, at + 18, 4);
    }
    // The directory and the end records behind it.
    std::uint64_t directory_bytes() const { return archive.size() - le(archive, archive.size() - 6, 4); }
    // Cuts the first nine characters off without comparing them, so every entry name, the marker's
    // included, has to begin with "contents/".
    fs::path installed(std::size_t i) const {
        return contents_dir(root.path()) / ENTRIES[i].name.substr(std::string_view("contents/").size());
    }
    // Writes the whole install, marker included since it is entry 0, and all three parts. Tests
    // that want parts missing remove them afterwards.
    void install() {
        for (std::size_t i = 0; i < ENTRIES.size(); ++i)
            testing::write_file(installed(i), ENTRIES[i].data);
        for (std::size_t i = 0; i < 3; ++i)
            testing::write_file(part_file(i), parts[i]);
    }
    GameDataState repair(JobRecorder& rec) {
        repair_game_data(root.path(), rec.context(), endpoints, options);
        return rec.job.snapshot();
    }
    // Leaves out requests of other methods, so that a range is expected only of requests that
    // fetch a body.
    std::vector<testing::RecordedRequest> gets() const {
        std::vector<testing::RecordedRequest> out;
        for (const auto& r : server.requests())
            if (r.method == "GET") out.push_back(r);
        return out;
    }
};

// Each kind defeats a different shortcut: FlipByte keeps the size, so only the content gives it
// away; Delete leaves nothing to read; Lengthen keeps the entry's bytes as a correct beginning, so
// comparing only that many bytes would miss it.
enum class Damage { FlipByte, Delete, Lengthen };

TEST(Repair, RewritesOnlyTheDamagedFileFetchingLittleMoreThanItsEntry) {
    struct Case {
        const char* what;
        std::array<bool, 3> parts_kept;
        Damage damage;
        std::size_t entry;
        bool entry_on_disk;                   // the parts kept hold all of its bytes
        std::vector<std::size_t> parts_asked; // GETs of these parts only
    };
    // Entries and parts are counted from 0 here. Part index 2 is asked for whenever part 3 is gone
    // from the disk, since the directory is needed to judge any file; the other indices follow
    // from where the entry lies. For example, a.bin lies wholly in part 1, so with no parts on
    // disk the repair asks for 0 and 2.
    const std::vector<Case> cases = {
        {"damaged, parts present", {true, true, true}, Damage::FlipByte, 3, true, {}},
        {"damaged, parts deleted", {false, false, false}, Damage::FlipByte, 1, false, {0, 2}},
        {"part 3 deleted only", {true, true, false}, Damage::FlipByte, 1, true, {2}},
        {"missing file", {false, false, false}, Damage::Delete, 4, false, {1, 2}},
        {"longer than its entry", {false, false, false}, Damage::Lengthen, 3, false, {1, 2}},
        {"entry across two parts", {false, false, false}, Damage::FlipByte, 2, false, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new host for each case, because the byte count and the request log below add up over
        // the life of the server.
        RepairHost host;
        host.install();
        for (std::size_t i = 0; i < 3; ++i)
            if (!c.parts_kept[i]) fs::remove(host.part_file(i));
        const fs::path damaged = host.installed(c.entry);
        switch (c.damage) {
        case Damage::FlipByte: {
            std::string bytes = testing::read_file(damaged);
            // Flipping one bit always changes the byte, whatever it was, and leaves the length as
            // it was.
            bytes[bytes.size() / 2] ^= 0x40;
            testing::write_file(damaged, bytes);
            break;
        }
        case Damage::Delete:
            fs::remove(damaged);
            break;
        case Damage::Lengthen:
            testing::write_file(damaged, ENTRIES[c.entry].data + "more");
            break;
        }

        // The settings forget the install while the marker still stands.
        std::vector<bool> marker_when_forgotten;
        host.options.forget_install = [&] {
            marker_when_forgotten.push_back(fs::exists(installed_marker_path(host.root.path())));
        };
        testing::DiskStepRecorder disk;
        JobRecorder rec;
        EXPECT_EQ(host.repair(rec).phase, GameDataPhase::ready());
        // One element means the callback ran exactly once, and true means the marker had not yet
        // been removed at that moment.
        EXPECT_EQ(marker_when_forgotten, std::vector<bool>{true});
        EXPECT_TRUE(host.installed_as(ENTRIES));
        // The total counts the damaged files, not the six entries of the archive.
        EXPECT_TRUE(rec.saw_status("Repairing 0 of 1 files..."));
        EXPECT_TRUE(rec.saw_status("Repairing 1 of 1 files..."));
        EXPECT_EQ(rec.statuses().back(), "All game files verified!");

        // What the host sent: the entry's bytes where no part on disk holds them, and the
        // directory where part 3 is gone.
        const std::uint64_t allowed = (c.entry_on_disk ? 0 : host.entry_bytes(c.entry)) +
                                      (c.parts_kept[2] ? 0 : host.directory_bytes() + 64);
        // With all parts on disk the allowance is 0, so the first case proves that not a single
        // body byte was sent. The other cases get the size of the entry, the directory with 64
        // bytes to spare, or both.
        EXPECT_LE(host.server.body_bytes_sent(), allowed);
        std::set<std::size_t> asked;
        for (const auto& r : host.gets()) {
            // Rejects "bytes=100-", where nothing follows the dash. It also rejects a GET without
            // a range: find_first_of then returns npos, adding 1 wraps to 0, and 0 < 0 is false.
            EXPECT_TRUE(r.range.find_first_of('-') + 1 < r.range.size()) << "open range " << r.range;
            for (std::size_t i = 0; i < 3; ++i)
                if (r.path == host.part_path_on_host(i)) asked.insert(i);
        }
        // The set drops repeated requests and sorts the indices, so parts_asked must be listed in
        // ascending order.
        EXPECT_EQ(std::vector<std::size_t>(asked.begin(), asked.end()), c.parts_asked);
        // Nothing of the repair is written as a part.
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(fs::exists(host.part_file(i)), c.parts_kept[i]) << i;

        // The file on the disk before the marker is back.
        const auto flushed = disk.first(DiskStep::FileFlushed, fs::path(damaged) += ".partial");
        const auto marker = disk.first(DiskStep::Renamed, installed_marker_path(host.root.path()));
        ASSERT_TRUE(flushed && marker);
        EXPECT_LT(*flushed, *marker);
        EXPECT_LT(*disk.first(DiskStep::Renamed, damaged), *marker);
    }
}

TEST(Repair, AnIntactInstallFetchesNothingAndChangesNothing) {
    for (const bool parts_kept : {true, false}) {
        SCOPED_TRACE(parts_kept ? "parts present" : "parts deleted");
        RepairHost host;
        host.install();
        if (!parts_kept)
            for (std::size_t i = 0; i < 3; ++i)
                fs::remove(host.part_file(i));
        const auto written = fs::last_write_time(host.installed(0));
        // Forgetting the install belongs to the start of a change. A callback that fails the test
        // shows that mere verification never gets that far.
        host.options.forget_install = [] { ADD_FAILURE() << "nothing changed, the install stays recorded"; };
        // Created after the setup, so the steps it holds can only come from the repair.
        testing::DiskStepRecorder disk;
        JobRecorder rec;
        EXPECT_EQ(host.repair(rec).phase, GameDataPhase::ready());
        EXPECT_EQ(rec.statuses().back(), "All game files verified!");
        // The marker is verified like any other entry, which makes six rather than five.
        EXPECT_TRUE(rec.saw_status("Verified 6/6 files"));
        EXPECT_FALSE(rec.saw_status_starting("Repairing"));
        EXPECT_TRUE(disk.steps().empty());
        EXPECT_EQ(fs::last_write_time(host.installed(0)), written);
        EXPECT_TRUE(host.installed_as(ENTRIES));
        if (parts_kept) {
            // Even the directory is read from part 3 on the disk, so no request is needed at all.
            EXPECT_EQ(host.server.get_count(), 0u);
        } else {
            // Only the directory, from the end of part 3.
            EXPECT_LE(host.server.body_bytes_sent(), host.directory_bytes() + 64);
            EXPECT_EQ(host.server.get_count(host.part_path_on_host(0)), 0u);
        }
    }
}

TEST(Repair, ReadsThroughHostsThatMisbehaveAndPartsWithWrongBytes) {
    struct Case {
        const char* what;
        std::function<void(RepairHost&)> arrange;
    };
    const std::vector<Case> cases = {
        {"the host ignores ranges",
         [](RepairHost& h) {
             for (std::size_t i = 0; i < 3; ++i) {
                 fs::remove(h.part_file(i));
                 h.server.push_faults(h.part_path_on_host(i), Fault{FaultKind::IgnoreRange}, 5);
             }
         }},
        {"ranges that start elsewhere, then broken transfers",
         [](RepairHost& h) {
             for (std::size_t i = 0; i < 3; ++i) {
                 fs::remove(h.part_file(i));
                 h.server.push_fault(h.part_path_on_host(i), Fault{FaultKind::WrongRangeStart, 0, 0, 7});
                 h.server.push_fault(h.part_path_on_host(i), Fault{FaultKind::DropAfter, 0, 1000, 0});
             }
         }},
        {"a part of the right length holds wrong bytes of the entry",
         [](RepairHost& h) {
             std::string bytes = h.parts[0];
             // bytes is a copy, so the host's own data stays good. The file on disk keeps its
             // length, which means the wrong bytes can only be noticed by checking the entry's
             // content, and the repair has to turn to the host for them.
             std::fill(bytes.end() - 2000, bytes.end(), 'x'); // inside span.bin's data
             testing::write_file(h.part_file(0), bytes);
         }},
        {"a part of the right length holds wrong bytes of the directory",
         [](RepairHost& h) {
             std::string bytes = h.parts[2];
             // The zip end record is the last 22 bytes, so it is overwritten along with the
             // directory entries before it. The repair must then get the directory from the host
             // although part 3 is present and has the right size.
             std::fill(bytes.end() - 200, bytes.end(), 'x');
             testing::write_file(h.part_file(2), bytes);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RepairHost host;
        host.install();
        // span.bin is the entry to damage here because mending it needs bytes of both part 1 and
        // part 2, while the directory needs part 3, so the faults on each part come into play.
        testing::write_file(host.installed(2), "damaged");
        c.arrange(host);
        JobRecorder rec;
        EXPECT_EQ(host.repair(rec).phase, GameDataPhase::ready());
        EXPECT_TRUE(host.installed_as(ENTRIES));
        for (const auto& entry : fs::directory_iterator(downloads_dir(host.root.path())))
            EXPECT_TRUE(entry.path().extension().string().starts_with(".00"))
                << entry.path(); // no scratch file left behind
    }
}

TEST(Repair, TheEleventhFailedAttemptOnARangeEndsIt) {
    const std::string part1(PART_NAMES[0]);
    // The two sides of the limit: ten failures leave an eleventh attempt that succeeds, while an
    // eleventh failure ends the repair.
    for (const int failures : {10, 11}) {
        SCOPED_TRACE(failures);
        RepairHost host;
        host.install();
        for (std::size_t i = 0; i < 3; ++i)
            fs::remove(host.part_file(i));
        testing::write_file(host.installed(1), "damaged");
        // Broken transfers and failed requests count together.
        host.server.push_faults(host.part_path_on_host(0), Fault{FaultKind::DropAfter, 0, 1000, 0}, 4);
        // Makes 4 + 6 = 10 or 4 + 7 = 11 failures. If a broken transfer did not count, or cleared
        // the count, the second case would see only 7 and go on to succeed.
        host.server.push_faults(host.part_path_on_host(0), Fault{FaultKind::Status, 503}, failures - 4);
        JobRecorder rec;
        const GameDataState end = host.repair(rec);
        if (failures == 11) {
            const std::string url = host.endpoints.download_base + host.part_path_on_host(0);
            EXPECT_EQ(end.phase, GameDataPhase::failed(
                                     fmt::format("Repair failed ({}): {}: status code 503", part1, url)));
            // a.bin is still damaged, so the marker must stay away: a marker would present the
            // install as whole.
            EXPECT_FALSE(fs::exists(installed_marker_path(host.root.path())));
        } else {
            EXPECT_EQ(end.phase, GameDataPhase::ready());
            EXPECT_TRUE(host.installed_as(ENTRIES));
        }
        // Both cases give 11 requests: min(10 + 1, 11) is ten failures and the success, min(11 +
        // 1, 11) is eleven failures with no request after the last.
        EXPECT_EQ(host.server.get_count(host.part_path_on_host(0)),
                  static_cast<std::size_t>(std::min(failures + 1, 11)));
    }
}

TEST(Repair, ABusyHostIsAskedAgainWhenItSaysWithTheWaitOnTheCard) {
    RepairHost host;
    host.install();
    for (std::size_t i = 0; i < 3; ++i)
        fs::remove(host.part_file(i));
    testing::write_file(host.installed(1), "damaged");
    Fault busy{FaultKind::Status, 503};
    busy.retry_after = "3";
    host.server.push_fault(host.part_path_on_host(0), busy);
    std::vector<std::chrono::milliseconds> waits;                // instead of sleeping
    host.options.retry_pause = std::chrono::milliseconds(60000); // any backoff would show
    host.options.wait = [&](std::chrono::milliseconds span, const std::function<bool()>&) {
        waits.push_back(span);
    };
    JobRecorder rec;
    EXPECT_EQ(host.repair(rec).phase, GameDataPhase::ready());
    EXPECT_TRUE(host.installed_as(ENTRIES));
    // The 3 seconds the host asked for are waited in three steps of one second, so the card can
    // count down between them. A single 3 s wait would fail here, as would the 60 s retry pause.
    EXPECT_EQ(waits, std::vector<std::chrono::milliseconds>(3, std::chrono::seconds(1)));
    for (int left : {3, 2, 1})
        EXPECT_TRUE(rec.saw_status(fmt::format("Host busy — retrying in {} s (retry 1/10)...", left)))
            << left;
}

// The card counts the files as they are done, and the end stays on it for a moment.
TEST(Repair, CountsTheFilesDoneAndHoldsItsEndOnTheCard) {
    for (const bool intact : {false, true}) {
        SCOPED_TRACE(intact ? "intact" : "three damaged");
        RepairHost host;
        host.install();
        if (!intact)
            for (std::size_t i : {1, 3, 5})
                testing::write_file(host.installed(i), "damaged");
        host.options.verified_note_time = std::chrono::seconds(3);
        std::vector<GameDataState> at_waits;
        JobRecorder rec;
        // Takes the snapshot inside the wait, so it shows what the card displays while the final
        // note is held, before the phase turns to ready.
        host.options.wait = [&](std::chrono::milliseconds span, const std::function<bool()>&) {
            EXPECT_EQ(span, std::chrono::seconds(3)) << "no other wait in an undisturbed repair";
            at_waits.push_back(rec.job.snapshot());
        };
        EXPECT_EQ(host.repair(rec).phase, GameDataPhase::ready());
        EXPECT_TRUE(host.installed_as(ENTRIES));
        // Before START GAME comes back: the verdict, still on the progress button.
        ASSERT_EQ(at_waits.size(), 1u);
        EXPECT_EQ(at_waits[0].phase, GameDataPhase::repairing());
        EXPECT_EQ(at_waits[0].status, "All game files verified!");
        EXPECT_EQ(at_waits[0].progress, 1.0f);
        std::vector<std::string> counts;
        // The same text may be published several times in a row as the progress moves, so
        // neighbouring repeats are folded into one. A count that went back would still appear and
        // fail the comparison.
        for (const std::string& status : rec.statuses())
            if (status.starts_with("Repairing") && (counts.empty() || counts.back() != status))
                counts.push_back(status);
        if (intact) {
            EXPECT_TRUE(counts.empty());
        } else {
            EXPECT_EQ(counts,
                      (std::vector<std::string>{"Repairing 0 of 3 files...", "Repairing 1 of 3 files...",
                                                "Repairing 2 of 3 files...", "Repairing 3 of 3 files..."}));
        }
        // The bar only moves forward, step after step.
        float last = 0.0f;
        // Goes over every published state, not just the repairing ones, so verifying must hand
        // over to repairing without the bar falling back. Equal values are allowed.
        for (const GameDataState& s : rec.seen()) {
            EXPECT_GE(s.progress, last) << s.status;
            last = s.progress;
        }
    }
}

// A host that drops says so on the card as the download does, as the wait begins.
TEST(Repair, AHostThatDropsIsToldOnTheCardAsTheWaitBeginsAndTheRepairGoesOn) {
    RepairHost host;
    host.install();
    for (std::size_t i = 0; i < 3; ++i)
        fs::remove(host.part_file(i));
    testing::write_file(host.installed(2), "damaged"); // span.bin: parts 1 and 2
    host.server.push_fault(host.part_path_on_host(0), Fault{FaultKind::DropAfter, 0, 1000, 0});
    host.server.push_fault(host.part_path_on_host(1), Fault{FaultKind::Status, 500});
    host.server.push_fault(host.part_path_on_host(1), Fault{FaultKind::Status, 500});
    std::vector<std::string> at_waits;
    JobRecorder rec;
    host.options.retry_pause = std::chrono::seconds(4);
    host.options.retry_cap = std::chrono::seconds(60);
    host.options.jitter = [] { return 1.0; };
    // Reads the status from within the wait: the message has to be published before the wait
    // begins, not after it.
    host.options.wait = [&](std::chrono::milliseconds, const std::function<bool()>&) {
        at_waits.push_back(rec.job.snapshot().status);
    };
    EXPECT_EQ(host.repair(rec).phase, GameDataPhase::ready());
    EXPECT_TRUE(host.installed_as(ENTRIES));
    // The retry number belongs to a range, not to the whole repair: after part 1's single retry,
    // part 2 starts again at 1/10.
    EXPECT_EQ(at_waits, (std::vector<std::string>{"Reconnecting Part 1/3 (retry 1/10)...",
                                                  "Reconnecting Part 2/3 (retry 1/10)...",
                                                  "Reconnecting Part 2/3 (retry 2/10)..."}));
    EXPECT_EQ(rec.statuses().back(), "All game files verified!");
}

// A stop ends every wait and transfer at once and keeps what was mended; a later repair goes on
// from there.
TEST(Repair, AStopKeepsWhatWasMendedAndALaterRepairFinishes) {
    enum class When { Verifying, AfterOneFile, InAWait };
    struct Case {
        const char* what;
        When when;
        bool marker_damaged;
        GameDataPhase end;
        std::size_t mended; // of the damaged files (1, 3, 5), in that order
    };
    // In the third case the total is 4 because the marker counts as a damaged file too. The one
    // file mended is a.bin although the marker comes first in the archive: the marker has to wait
    // until everything else is whole. With no marker left to put back, a stopped repair ends as
    // failed instead of ready.
    const Case cases[] = {
        {"while verifying", When::Verifying, false, GameDataPhase::ready(), 0},
        {"after one file", When::AfterOneFile, false, GameDataPhase::ready(), 1},
        {"after one file, the marker damaged", When::AfterOneFile, true,
         GameDataPhase::failed("Repair stopped: 1 of 4 files repaired — use Repair Game Data to finish"), 1},
        {"waiting for a host that dropped", When::InAWait, false, GameDataPhase::ready(), 0},
    };
    const std::vector<std::size_t> damaged = {1, 3, 5};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RepairHost host;
        host.install();
        for (std::size_t i = 0; i < 3; ++i)
            fs::remove(host.part_file(i));
        for (std::size_t i : damaged)
            testing::write_file(host.installed(i), "damaged");
        if (c.marker_damaged) testing::write_file(host.installed(0), "damaged marker");
        if (c.when == When::InAWait)
            host.server.push_faults(host.part_path_on_host(0), Fault{FaultKind::Status, 500}, 3);
        host.options.retry_pause = std::chrono::seconds(4);
        host.options.jitter = [] { return 1.0; };
        const StopFlag stop = make_stop_flag();
        JobRecorder rec;
        // Starts the card as a finished install, so the failed end in the marker-damaged case is a
        // change the repair itself made.
        rec.job.lock()->phase = GameDataPhase::ready();
        rec.job.lock()->progress = 1.0f;
        // Raises the stop at a fixed point of the repair's own progress instead of after some
        // time, so each case stops in the same place on every run. InAWait matches neither
        // condition and is stopped from the wait below.
        rec.on_publish = [&](const GameDataState& s) {
            if ((c.when == When::Verifying && s.status.starts_with("Verifying")) ||
                (c.when == When::AfterOneFile && s.status.starts_with("Repairing 1 of")))
                stop->store(true);
        };
        std::size_t waits = 0;
        host.options.wait = [&](std::chrono::milliseconds, const std::function<bool()>& stopped) {
            ++waits;
            if (c.when != When::InAWait) return;
            stop->store(true);
            EXPECT_TRUE(stopped && stopped()) << "the wait is told of the stop";
        };
        repair_game_data(host.root.path(), rec.context(stop), host.endpoints, host.options);
        const GameDataState end = rec.job.snapshot();
        EXPECT_EQ(end.phase, c.end);
        if (c.when == When::InAWait) {
            // Three failures were queued, so a repair that ignored the stop would wait again.
            EXPECT_EQ(waits, 1u) << "no second try after the stop";
        }
        // Mending follows the order of the damaged list, so the first c.mended files hold their
        // data and the rest must still be as they were damaged.
        for (std::size_t k = 0; k < damaged.size(); ++k)
            EXPECT_EQ(testing::read_file(host.installed(damaged[k])) == ENTRIES[damaged[k]].data,
                      k < c.mended)
                << damaged[k];
        // The marker is where it was, unless it was itself damaged: then the install is not whole.
        EXPECT_EQ(fs::exists(installed_marker_path(host.root.path())), !c.marker_damaged);
        EXPECT_EQ(end.installed_marker_removed, c.marker_damaged);

        // The server's log runs on through both repairs, so the number so far is kept to show that
        // the second one fetched something itself.
        const std::size_t gets = host.gets().size();
        host.options.wait = {};
        // The hook above would raise the stop again, so it is cleared. In the InAWait case two of
        // the three queued failures are still waiting on part 1, and the short pause lets the
        // second repair get past them quickly.
        host.options.retry_pause = std::chrono::milliseconds(1);
        // A new recorder, run without the old stop flag, which stays raised.
        JobRecorder again;
        EXPECT_EQ(host.repair(again).phase, GameDataPhase::ready());
        EXPECT_TRUE(host.installed_as(ENTRIES));
        // Only what is still damaged is counted: 3 - 0 = 3 when nothing was mended, 3 - 1 = 2
        // after one file, and 3 - 1 + 1 = 3 when the marker is to be written as well.
        const std::size_t left = damaged.size() - c.mended + (c.marker_damaged ? 1 : 0);
        EXPECT_TRUE(again.saw_status(fmt::format("Repairing {} of {} files...", left, left)));
        EXPECT_GT(host.gets().size(), gets);
    }
}

TEST(Repair, WithoutTheArchivesDirectoryItFailsAndChangesNothing) {
    RepairHost host;
    host.install();
    testing::write_file(host.installed(1), "damaged");
    fs::remove(host.part_file(2));
    // Neither the disk nor the host can now supply a directory. Without one no file can be judged,
    // so the repair has to fail before it removes the marker or touches a.bin.
    host.server.serve(host.part_path_on_host(2), "not the end of a zip archive");
    JobRecorder rec;
    const GameDataState end = host.repair(rec);
    ASSERT_TRUE(end.phase.is(GameDataPhaseKind::Failed));
    EXPECT_TRUE(end.phase.failure.starts_with("Invalid archive: ")) << end.phase.failure;
    EXPECT_EQ(testing::read_file(installed_marker_path(host.root.path())), "marker");
    EXPECT_EQ(testing::read_file(host.installed(1)), "damaged");
}

// The extraction's name rule holds for a repair too: a name Windows cannot hold is no file that
// verifies as missing, nor one passed over.
TEST(Repair, AnEntryNameWindowsCannotHoldIsRefusedNamingItAndNothingChanges) {
    const std::vector<ZipEntrySpec> entries = {
        {MARKER_NAME, "marker", false},
        {"contents/tables/", "", false},
        {"contents/tables/a.json", "{}", false},
        {"contents/tables/a:b.json", "{}", false},
    };
    GameDataHost host(entries);
    for (std::size_t i = 0; i < 3; ++i)
        testing::write_file(host.part_file(i), host.parts[i]);
    // Only the marker is installed. The valid a.json is missing too, so a repair that mended files
    // before checking all the names would create the tables folder, which the last check rules
    // out.
    testing::write_file(installed_marker_path(host.root.path()), "marker");
    JobRecorder rec;
    repair_game_data(host.root.path(), rec.context(), host.endpoints, host.options);
    const GameDataState end = rec.job.snapshot();
    EXPECT_EQ(end.phase,
              GameDataPhase::failed("Damaged archive: the entry \"contents/tables/a:b.json\" has a "
                                    "':', which Windows file names cannot"));
    EXPECT_EQ(testing::read_file(installed_marker_path(host.root.path())), "marker");
    EXPECT_FALSE(fs::exists(contents_dir(host.root.path()) / "tables"));
}

TEST(PartRange, ExactlyTheBytesAskedForWhateverTheHostAnswers) {
    GameDataHost host;
    const std::string& part = host.parts[1];
    const std::string name(PART_NAMES[1]);
    struct Case {
        const char* what;
        std::vector<Fault> faults;
    };
    // In the second case the first 1000 bytes and those past the range have to be dropped by the
    // caller's side. In the third, the pieces of several attempts must join without a gap or a
    // repeated byte.
    const std::vector<Case> cases = {
        {"a 206 for the range", {}},
        {"a 200 with the whole part", {Fault{FaultKind::IgnoreRange}}},
        {"another range, then a broken one",
         {Fault{FaultKind::WrongRangeStart, 0, 0, 3}, Fault{FaultKind::DropAfter, 0, 500, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const Fault& f : c.faults)
            host.server.push_fault(host.part_path_on_host(1), f);
        std::string got;
        platform::HttpClient client(host.options.client);
        const RangeOutcome outcome = fetch_part_range(
            client, host.endpoints, name, 1000, 5000,
            [&](std::span<const char> b) -> Result<Done> {
                got.append(b.data(), b.size());
                return Done{};
            },
            RangeRetry{REPAIR_ATTEMPT_LIMIT, {}, {}, {}}, host.options);
        EXPECT_EQ(outcome.end, RangeEnd::Complete) << outcome.error;
        // Compared inside EXPECT_TRUE so that a failure does not print thousands of raw bytes.
        EXPECT_TRUE(got == part.substr(1000, 5000));
        // Range ends are inclusive, so 5000 bytes from 1000 on end at 1000 + 5000 - 1 = 5999. Only
        // the end is checked, because a retry after a broken transfer may start further on.
        EXPECT_TRUE(host.server.requests().back().range.ends_with("-5999"));
    }
}

} // namespace
} // namespace launcher
