/*
 * Checks the extraction of a game-data archive, whole or cut into parts, into the contents folder
 * of an install root. Entry names are first turned into places below that folder, passed over or
 * refused; then the free space is compared, the files are written and checked, and the marker that
 * stands for a complete install is put in place last. Most tests build a small zip, run it through
 * the Extraction helper and compare the final phase, the published steps and the files left
 * behind. Failures are made by damaging bytes, names or the disk itself.
 */
#include "gamedata/archive.h"

#include "core/config.h"
#include "gamedata/options.h"
#include "platform/files.h"
#include "support/disk_steps.h"
#include "support/job_printers.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <system_error>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif
#ifdef __linux__
#include <cerrno>
#include <sys/mount.h>
#endif

namespace launcher {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::ZipEntrySpec;

// The system's own text for a missing file.
#ifdef _WIN32
const std::string NO_SUCH_FILE = std::system_category().message(2);
#else
const std::string NO_SUCH_FILE = "No such file or directory";
#endif

// The entry that makes an archive count as game data; without it extraction refuses to start. The
// false in the last place stores the content uncompressed.
const ZipEntrySpec MARKER{std::string(INSTALLED_MARKER_ENTRY), "marker", false};

// What a window would have drawn at one repaint: the text and the position of the bar.
struct Step {
    std::string status;
    float progress;
};

// Runs an extraction the way a job does and keeps every published state.
struct Extraction {
    // Shared between the job, which writes it, and the repaint callback, which copies it.
    SharedGameDataState job;
    // Not cleared between runs, so a test that counts steps needs a fresh Extraction for each run.
    std::vector<Step> steps;
    GameDataOptions options;
    ExtractionResult result;

    // The stretch of the progress bar this run fills; the default is the whole bar.
    ProgressSpan span;

    // Puts the job in its starting phase and answers 2^40 bytes to the question for free space, so
    // the room on the test machine does not decide the outcome. A test that wants another answer
    // replaces options.free_space before it calls run.
    explicit Extraction(GameDataPhase start = GameDataPhase::extracting(), ProgressSpan part = {})
        : span(part) {
        job.lock()->phase = start;
        options.free_space = [](const fs::path&) { return std::optional<std::uint64_t>(1ull << 40); };
    }

    // Extracts the files as one archive, named after the first of them in messages, and returns
    // the final state. The outcome with its list of damaged files stays in result.
    GameDataState run(const std::vector<fs::path>& files, const fs::path& root) {
        // Takes its own snapshot at each request for a frame, so the steps hold what was visible
        // then and not the final state over and over.
        Repaint repaint = [this] {
            auto s = job.snapshot();
            steps.push_back({s.status, s.progress});
        };
        const GameDataTask ctx{job, repaint, {}, span};
        result = extract_archive(GameArchive{files, platform::path_to_utf8(files.front().filename())}, root,
                                 ctx, options);
        // extract_archive only returns its outcome; this call writes it into the job and publishes
        // the closing status, such as "All game files verified!". Without it the returned state
        // would lack the final phase.
        publish_extraction_end(ctx, result);
        return job.snapshot();
    }
    GameDataState run(const fs::path& archive, const fs::path& root) {
        return run(std::vector<fs::path>{archive}, root);
    }
};

// Lists the regular files below root by relative path. Sorting makes the result comparable, as the
// directory iterator promises no order. The root must exist, or the iterator throws.
std::vector<fs::path> files_under(const fs::path& root) {
    std::vector<fs::path> out;
    for (auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) out.push_back(fs::relative(e.path(), root));
    std::sort(out.begin(), out.end());
    return out;
}

// A file is written under a ".partial" name before it is renamed over an old copy, so such a name
// left behind means a write was not cleaned up.
bool any_partial_file(const fs::path& root) {
    for (const auto& f : files_under(root))
        if (f.string().ends_with(".partial")) return true;
    return false;
}

// Three outcomes: a place inside the folder, passed over (it would leave the folder), or refused
// with the entry's name (Windows cannot hold it). The same on every platform.
TEST(ContentsRelativePath, PlacesPassesOverWhatLeavesAndRefusesWhatWindowsCannotHold) {
    // The empty string can mark this outcome because no placed entry has an empty path.
    const char* const PASSED_OVER = "";
    struct Case {
        const char* name;
        const char* expected; // the place; PASSED_OVER: passed over; else starting with "!": refused for that
    };
    // Repeated "contents/" prefixes are dropped and "." or empty parts vanish: "contents//a/./b"
    // becomes "a/b". Leading slashes are dropped too, while a leading backslash or a drive with a
    // slash after it passes the entry over. A ':' elsewhere is a refusal, unless the path also
    // climbs out of the folder, which counts first.
    const Case cases[] = {
        {"contents/manifest/x", "manifest/x"},
        {"contents/contents/a", "a"},
        {"manifest/a.bin", "manifest/a.bin"},
        {"//abs/file", "abs/file"},
        {"contents//a/./b", "a/b"},
        {"win\\style\\file", "win/style/file"},
        {"contents/", PASSED_OVER},
        {"contents/contents/", PASSED_OVER},
        {"", PASSED_OVER},
        {"../evil", PASSED_OVER},
        {"contents/../../evil", PASSED_OVER},
        {"a/b/../../../evil", PASSED_OVER},
        {"..\\evil", PASSED_OVER},
        {"a\\..\\..\\evil", PASSED_OVER},
        {"a/.. /evil", PASSED_OVER},
        {"C:\\Windows\\evil", PASSED_OVER},
        {"C:/evil", PASSED_OVER},
        {"contents/C:", PASSED_OVER},
        {"\\\\server\\share\\evil", PASSED_OVER},
        {"\\root\\evil", PASSED_OVER},
        {"a:b/../../evil", PASSED_OVER}, // it climbs out: that is what counts
        {"contents/tables/a:b.json", "!has a ':'"},
        {"contents/a:b.json", "!has a ':'"},
        {"c:evil", "!has a ':'"},
        {"a/D:/evil", "!has a ':'"},
        {"a\\b:c", "!has a ':'"},
        {"contents/manifest/x:$DATA", "!has a ':'"},
        {"contents/a:b/c", "!has a ':'"},
        {"a\\b\\:", "!has a ':'"},
        {"contents/:x", "!has a ':'"},
        {"contents/aux.json", "!is a device name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const EntryPath got = contents_relative_path(c.name);
        const std::string expected = c.expected;
        if (expected.starts_with('!')) {
            EXPECT_FALSE(got.relative);
            ASSERT_TRUE(got.refusal);
            EXPECT_TRUE(
                got.refusal->starts_with("Damaged archive: the entry \"" + std::string(c.name) + "\" "))
                << *got.refusal;
            EXPECT_NE(got.refusal->find(expected.substr(1)), std::string::npos) << *got.refusal;
        } else if (expected.empty()) {
            // A passed-over entry has neither a place nor a refusal, so the rest of the archive
            // still installs. The text after << is only evaluated when the check fails, that is,
            // when there is a refusal to print.
            EXPECT_FALSE(got.refusal) << *got.refusal;
            EXPECT_FALSE(got.relative) << got.relative->generic_string();
        } else {
            EXPECT_FALSE(got.refusal) << *got.refusal;
            ASSERT_TRUE(got.relative);
            EXPECT_EQ(got.relative->generic_string(), expected);
        }
    }
}

// Names some systems hold and Windows does not: refused on every platform, so that an archive
// installs alike everywhere, before anything is written.
TEST(ExtractGameArchive, NamesWindowsCannotHoldAreADamagedArchiveNamingTheEntry) {
    struct Case {
        std::vector<std::string> names;
        std::string failure; // empty: installs
    };
    // Device names count with any extension and in any case, even with a blank before the dot, as
    // "nul .txt" shows. Names that only begin like one, such as "com10.bin" or "console.txt",
    // pass. Two names that differ in case clash only within the same folder, so "Case.bin" and
    // "x/Case.bin" go together.
    const Case cases[] = {
        {{"contents/aux.json"},
         "Damaged archive: the entry \"contents/aux.json\" is a device name on Windows"},
        {{"contents/data/CON"}, "\"contents/data/CON\" is a device name"},
        {{"contents/Lpt9.txt.gz"}, "is a device name"},
        {{"contents/nul .txt"}, "is a device name"},
        {{"contents/what?.json"}, "\"contents/what?.json\" has a '?'"},
        // A stream of another file on Windows, not a file of its own.
        {{"contents/tables/a.json", "contents/tables/a:b.json"},
         "Damaged archive: the entry \"contents/tables/a:b.json\" has a ':', which Windows file names "
         "cannot"},
        {{"contents/a<b"}, "has a '<'"},
        {{"contents/pipe|d/x"}, "has a '|'"},
        {{"contents/say\"hi\""}, "has a '\"'"},
        {{"contents/star*"}, "has a '*'"},
        {{"contents/tab\tname"}, "has a control character"},
        {{"contents/trailing."}, "ends in a dot or a space"},
        {{"contents/folder /x.bin"}, "\"contents/folder /x.bin\" ends in a dot or a space"},
        {{"contents/Case.bin", "contents/case.bin"},
         "Damaged archive: the entries \"contents/Case.bin\" and \"contents/case.bin\" differ only in case"},
        {{"contents/Data/x.bin", "contents/DATA/x.bin"}, "differ only in case"},
        {{"contents/\u0416.bin", "contents/\u0436.bin"}, "differ only in case"}, // Cyrillic Zhe
        // Close to those, and fine.
        {{"contents/auxiliary.json", "contents/com10.bin", "contents/console.txt", "contents/.hidden",
          "contents/a.b.c", "contents/Case.bin", "contents/case2.bin", "contents/x/Case.bin"},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names.front());
        TempDir root;
        std::vector<testing::ZipEntrySpec> entries;
        for (const std::string& name : c.names)
            entries.push_back({name, "x", false});
        // With the marker present the archive is otherwise valid, so a failure can come only from
        // the names.
        entries.push_back(MARKER);
        testing::write_zip(root / "a.zip", entries);
        Extraction ex;
        const GameDataState end = ex.run(root / "a.zip", root.path());
        if (c.failure.empty()) {
            EXPECT_EQ(end.phase, GameDataPhase::ready()) << end.phase.failure;
            // The last case has no failure text: it must install, and the checks for a refusal
            // below do not apply to it.
            continue;
        }
        ASSERT_TRUE(end.phase.is(GameDataPhaseKind::Failed));
        EXPECT_NE(end.phase.failure.find(c.failure), std::string::npos) << end.phase.failure;
        // Names are judged for the whole directory before the first write. A refusal half-way
        // would leave a mixed tree, so not even the contents folder may have been made.
        EXPECT_FALSE(fs::exists(contents_dir(root.path()))) << "nothing is written";
    }
}

TEST(ExtractGameArchive, PlacesEntriesAndSkipsWhatWouldLeaveTheContentsFolder) {
    TempDir root;
    const fs::path contents = contents_dir(root.path());
    // Two files from before: one the archive does not mention, which must stay, and one it
    // replaces.
    testing::write_file(contents / "kept.txt", "not in the archive");
    testing::write_file(contents / "manifest" / "old.bin", "old");
    // Pseudo-random bytes hardly compress, so the deflated entry stays large as well.
    const std::string big = testing::pseudo_random_bytes(700000, 9);
    testing::write_zip(root / "a.zip", {
                                           {"contents/", "", false},
                                           MARKER,
                                           {"contents/enc/", "", false},
                                           {"manifest/a.bin", "A", false},
                                           {"contents/contents/nested.bin", "N", true},
                                           {"contents/big.bin", big, true},
                                           {"contents/manifest/old.bin", "new", false},
                                           {"../escape.txt", "x", false},
                                           {"contents/../../escape2.txt", "x", false},
                                           {"..\\escape3.txt", "x", false},
                                           {"C:\\escape4.txt", "x", false},
                                           {"contents/last.txt", "L", false},
                                       });
    Extraction ex;
    GameDataState end = ex.run(root / "a.zip", root.path());
    EXPECT_EQ(end.phase, GameDataPhase::ready());
    EXPECT_EQ(end.status, "All game files verified!");
    EXPECT_EQ(end.progress, 1.0f);
    EXPECT_TRUE(fs::is_directory(contents / "enc"));
    EXPECT_EQ(testing::read_file(installed_marker_path(root.path())), "marker");
    // An entry without the "contents/" prefix and one that has it twice both land directly below
    // the contents folder.
    EXPECT_EQ(testing::read_file(contents / "manifest" / "a.bin"), "A");
    EXPECT_EQ(testing::read_file(contents / "nested.bin"), "N");
    EXPECT_EQ(testing::read_file(contents / "big.bin"), big);
    EXPECT_EQ(testing::read_file(contents / "manifest" / "old.bin"), "new");
    EXPECT_EQ(testing::read_file(contents / "kept.txt"), "not in the archive");
    EXPECT_EQ(testing::read_file(contents / "last.txt"), "L");
    // Nothing outside the contents folder but the archive itself, and no partial file anywhere.
    for (const auto& f : files_under(root.path())) {
        const std::string s = f.generic_string();
        EXPECT_TRUE(s == "a.zip" ||
                    s.starts_with("build/fs/data/user/0/com.quellaris.orvelx/files/contents/"))
            << s;
    }
    EXPECT_FALSE(any_partial_file(root.path()));
    // "contents/" at index 0 gives no step; the last entry gives the only one.
    ASSERT_GE(ex.steps.size(), 1u);
    // The count covers the whole directory: the two folder entries and the four passed-over names
    // are among the twelve.
    EXPECT_EQ(ex.steps[0].status, "12/12 files");
}

TEST(ExtractGameArchive, PublishesEvery250EntriesAndMapsTheRepairBand) {
    TempDir root;
    std::vector<ZipEntrySpec> entries{MARKER};
    // The marker and 999 files make exactly 1000 entries, alternately deflated and stored.
    for (int i = 1; i < 1000; ++i)
        entries.push_back({fmt::format("contents/f/{}.txt", i), "x", i % 2 == 0});
    testing::write_zip(root / "a.zip", entries);

    Extraction plain;
    plain.run(root / "a.zip", root.path());
    std::vector<std::string> statuses;
    for (auto& s : plain.steps)
        statuses.push_back(s.status);
    // A step is published at the indexes 0, 250, 500 and 750, each shown counted from one, and at
    // the last entry. The closing text comes from publish_extraction_end.
    EXPECT_EQ(statuses,
              (std::vector<std::string>{"1/1000 files", "251/1000 files", "501/1000 files", "751/1000 files",
                                        "1000/1000 files", "All game files verified!"}));
    EXPECT_FLOAT_EQ(plain.steps[1].progress, 0.251f);

    // Runs over the tree just installed, with the bar squeezed into the repair's stretch. After
    // the first of 1000 entries it stands at 0.68 + 0.32 * 0.001 = 0.68032.
    Extraction repair(GameDataPhase::repairing(), {REPAIR_EXTRACT_START, REPAIR_EXTRACT_SPAN});
    GameDataState end = repair.run(root / "a.zip", root.path());
    // The same five counts and closing step as before: the span changes the progress, not how
    // often it is published.
    ASSERT_EQ(repair.steps.size(), 6u);
    EXPECT_FLOAT_EQ(repair.steps[0].progress, 0.68032f);
    EXPECT_FLOAT_EQ(repair.steps[4].progress, 1.0f);
    EXPECT_EQ(end.phase, GameDataPhase::ready());
}

TEST(ExtractGameArchive, ArchivesThatCannotBeReadFailWithTheirKind) {
    TempDir root;
    testing::write_zip(root / "whole.zip",
                       {MARKER, {"contents/a", testing::pseudo_random_bytes(20000, 1), false}});
    std::string bytes = testing::read_file(root / "whole.zip");
    // The end record of a zip without a comment is 22 bytes long. Losing 30 takes it away whole,
    // and with it the way to the directory.
    testing::write_file(root / "truncated.zip", bytes.substr(0, bytes.size() - 30));
    testing::write_file(root / "text.zip", "just some text, no archive at all");

    struct Case {
        const char* file;
        std::string failure;
    };
    for (const Case& c : {Case{"missing.zip", "Cannot open zip: " + NO_SUCH_FILE},
                          Case{"truncated.zip", "Invalid archive: Not a zip archive"},
                          Case{"text.zip", "Invalid archive: Not a zip archive"}}) {
        Extraction ex;
        // A file that cannot be opened and a file that is no zip are told apart by the first words
        // of the failure.
        EXPECT_EQ(ex.run(root / c.file, root.path()).phase, GameDataPhase::failed(c.failure)) << c.file;
    }
}

TEST(ExtractGameArchive, AnArchiveWithoutTheMarkerChangesNothing) {
    TempDir root;
    const fs::path contents = contents_dir(root.path());
    // This install must outlive both attempts, since the missing marker entry is noticed before
    // anything is touched.
    testing::write_file(installed_marker_path(root.path()), "installed before");
    testing::write_file(contents / "a.txt", "mine");
    testing::write_zip(root / "photos.zip",
                       {{"a.txt", "other", false}, {"b.txt", "b", false}, {"c/", "", false}});
    // libzip writes no file for an archive without entries: the end record alone is one.
    testing::write_file(root / "empty.zip", std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    for (const char* name : {"photos.zip", "empty.zip"}) {
        Extraction ex;
        // The callback withdraws the install from the settings, so a call here fails the test.
        ex.options.forget_install = [] { ADD_FAILURE() << "nothing changed, the install stays recorded"; };
        EXPECT_EQ(ex.run(root / name, root.path()).phase,
                  GameDataPhase::failed(fmt::format("Not the game data: {} has no "
                                                    "contents/manifest/version_android_zip.manifestenc",
                                                    name)));
        // No file count may have been published: a step that exists can only carry an empty
        // status.
        EXPECT_TRUE(ex.steps.empty() || ex.steps.back().status.empty());
    }
    EXPECT_EQ(testing::read_file(installed_marker_path(root.path())), "installed before");
    EXPECT_EQ(testing::read_file(contents / "a.txt"), "mine");
    EXPECT_FALSE(fs::exists(contents / "b.txt"));
}

TEST(ExtractGameArchive, DamagedEntriesKeepTheIntactFilesAndLeaveTheMarkerAway) {
    TempDir root;
    const fs::path contents = contents_dir(root.path());
    // The entry is stored uncompressed, so its mark can be found in the zip file. The flip 20000
    // bytes on lies well inside the 30011 bytes of content.
    const std::string stored = "STORED-MARK" + testing::pseudo_random_bytes(30000, 4);
    const std::string deflated = "DEFLATE-MARK-" + std::string(30000, 'q');
    // The marker comes first in the directory, as in archives made by other tools.
    testing::write_zip(root / "crc.zip",
                       {MARKER, {"contents/good.bin", "fine", false}, {"contents/data.bin", stored, false}});
    testing::flip_byte_after(root / "crc.zip", "STORED-MARK", 20000);
    testing::write_zip(root / "deflate.zip",
                       {MARKER, {"contents/d.txt", deflated, true}, {"contents/e.txt", "e", false}});
    std::string raw = testing::read_file(root / "deflate.zip");
    // The first hit is the name in the local header, as the directory comes after the data. The
    // name has 14 characters, so index 20 is the seventh byte behind it.
    raw[raw.find("contents/d.txt", 30) + 20] ^= 0x33; // inside the compressed stream of d.txt
    testing::write_file(root / "deflate.zip", raw);
    testing::write_zip(root / "bomb.zip", {MARKER, {"contents/bomb.txt", std::string(2000000, 'b'), true}});
    // The entry unpacks to 2,000,000 bytes but now declares 1000. Extraction must treat the
    // mismatch as damage and leave no file.
    testing::set_declared_size(root / "bomb.zip", "contents/bomb.txt", 1000);

    // An installation from before: its copy of data.bin is intact and must survive.
    testing::write_file(contents / "data.bin", "intact from an earlier install");
    testing::write_file(installed_marker_path(root.path()), "marker");

    Extraction crc;
    // The settings must stop saying installed while the marker still stands: a kill right after
    // its removal then leaves neither claiming an install.
    std::vector<bool> marker_when_forgotten;
    // Called during the run, so it can record whether the marker was still there at that moment.
    crc.options.forget_install = [&] {
        marker_when_forgotten.push_back(fs::exists(installed_marker_path(root.path())));
    };
    // The total counts the marker entry as well: marker, good.bin and data.bin. The marker is held
    // back and not counted as failed.
    EXPECT_EQ(crc.run(root / "crc.zip", root.path()).phase,
              GameDataPhase::failed("1 of 3 files failed to extract — use Repair Game Data"));
    // Holds indexes into the list of archive files, not entry numbers. A single-file archive can
    // therefore only name 0.
    EXPECT_EQ(crc.result.damaged, std::vector<std::size_t>{0});
    EXPECT_EQ(testing::read_file(contents / "good.bin"), "fine");
    // The new bytes are checked before they replace anything, so a damaged entry costs the old
    // copy nothing.
    EXPECT_EQ(testing::read_file(contents / "data.bin"), "intact from an earlier install");
    EXPECT_FALSE(fs::exists(installed_marker_path(root.path())));
    EXPECT_TRUE(crc.job.snapshot().installed_marker_removed) << "the window must forget the install";
    EXPECT_EQ(marker_when_forgotten, std::vector<bool>{true});

    Extraction deflate;
    EXPECT_EQ(deflate.run(root / "deflate.zip", root.path()).phase,
              GameDataPhase::failed("1 of 3 files failed to extract — use Repair Game Data"));
    EXPECT_FALSE(fs::exists(contents / "d.txt"));
    // e.txt comes after the damaged entry and still lands: one bad entry does not end the run.
    EXPECT_EQ(testing::read_file(contents / "e.txt"), "e");

    Extraction bomb;
    EXPECT_EQ(bomb.run(root / "bomb.zip", root.path()).phase,
              GameDataPhase::failed("1 of 2 files failed to extract — use Repair Game Data"));
    EXPECT_FALSE(fs::exists(contents / "bomb.txt"));
    // No run in this test ended whole, so the marker that the first one removed must not have come
    // back.
    EXPECT_FALSE(fs::exists(installed_marker_path(root.path())));
    EXPECT_FALSE(any_partial_file(root.path()));
}

// Entries of many sizes, shared out to several threads: every one lands whole, the damaged ones are
// each counted once, and the marker appears only after all the others. Both ways of reading: the
// one directory table shared by the threads, and (for an archive with an entry the launcher's
// decoder does not read, which the table leaves alone) libzip's reading, one reader per thread.
TEST(ExtractGameArchive, ManyEntriesOnSeveralThreadsKeepTheirGuarantees) {
    // The two rounds differ in a single entry, number 8, which is packed with bzip2 in the second
    // round.
    for (const bool with_bzip2 : {false, true}) {
        SCOPED_TRACE(with_bzip2 ? "libzip per thread" : "shared table");
        TempDir root;
        const fs::path contents = contents_dir(root.path());
        std::vector<ZipEntrySpec> entries{MARKER};
        std::vector<std::string> data;
        for (int i = 0; i < 600; ++i) {
            // Twelve entries of 400,000 bytes among small ones of 100 to 100 + 97 * 39 = 3883
            // bytes, so the threads finish their shares at different times.
            const std::size_t size = i % 50 == 0 ? 400'000 : 100 + 97 * static_cast<std::size_t>(i % 40);
            // The numbered mark makes each entry findable in the zip, and the seed i + 1 gives
            // each its own content, so mixed-up files would show.
            data.push_back(fmt::format("MARK{:03}", i) + testing::pseudo_random_bytes(size, i + 1));
            entries.push_back({fmt::format("contents/d{}/{}.bin", i % 7, i), data.back(), i % 3 == 0,
                               with_bzip2 && i == 8});
        }
        testing::write_zip(root / "good.zip", entries);
        std::string bytes = testing::read_file(root / "good.zip");
        // None of these numbers is divisible by 3, which is what keeps them uncompressed. Entry
        // 250 is also one of the large ones. The byte changed below, 50 past the start of the
        // mark, lies inside even the shortest content of 107 bytes.
        const std::vector<int> damaged = {17, 250, 251, 404, 599}; // stored ones: their marks are in the file
        for (int i : damaged)
            bytes[bytes.find(fmt::format("MARK{:03}", i)) + 50] ^= 0x5a;
        testing::write_file(root / "bad.zip", bytes);

        // The statuses published while the marker was on disk.
        std::vector<std::string> marker_seen;
        // Builds a task whose repaint looks for the marker at each publish. The inner lambda
        // copies the job handle because it lives on in the returned task, after this call's
        // parameter is gone.
        auto watching = [&](const SharedGameDataState& job) {
            return GameDataTask{job,
                                [&, job] {
                                    if (fs::exists(installed_marker_path(root.path())))
                                        marker_seen.push_back(job.snapshot().status);
                                },
                                {}};
        };
        Extraction bad;
        const GameDataTask ctx = watching(bad.job);
        // Called directly and not through run, so the closing status of publish_extraction_end
        // does not appear in marker_seen.
        const auto failed =
            extract_archive(GameArchive{{root / "bad.zip"}, "bad.zip"}, root.path(), ctx, bad.options);
        EXPECT_EQ(failed.phase,
                  GameDataPhase::failed("5 of 601 files failed to extract — use Repair Game Data"));
        // Five entries failed, but they lie in the same archive file, which is listed once.
        EXPECT_EQ(failed.damaged, std::vector<std::size_t>{0});
        EXPECT_FALSE(fs::exists(installed_marker_path(root.path())));
        EXPECT_FALSE(any_partial_file(root.path()));
        for (int i = 0; i < 600; ++i) {
            const fs::path file = contents / fmt::format("d{}", i % 7) / fmt::format("{}.bin", i);
            // The damaged entries must be absent altogether; the others are compared byte for
            // byte, without printing the content on a mismatch.
            if (std::find(damaged.begin(), damaged.end(), i) != damaged.end())
                EXPECT_FALSE(fs::exists(file)) << i;
            else
                EXPECT_TRUE(testing::read_file(file) == data[static_cast<std::size_t>(i)]) << i;
        }

        // The failed run must not have shown the marker at any publish, not even for a moment.
        EXPECT_TRUE(marker_seen.empty());
        Extraction good;
        const GameDataTask good_ctx = watching(good.job);
        // Installs over the tree the damaged archive left, so most files are replaced and five are
        // new.
        EXPECT_EQ(
            extract_archive(GameArchive{{root / "good.zip"}, "good.zip"}, root.path(), good_ctx, good.options)
                .phase,
            GameDataPhase::ready());
        EXPECT_EQ(testing::read_file(installed_marker_path(root.path())), "marker");
        // Seen only at the last step, after every other file was in place.
        EXPECT_EQ(marker_seen, std::vector<std::string>{"601/601 files"});
    }
}

// A first install writes the files of its new folders under their own names; a second one over
// it writes each beside its old copy and renames it over. Either way every file is on the disk
// before the marker, and the marker always comes through a rename.
TEST(ExtractGameArchive, EveryFileIsOnTheDiskBeforeTheMarkerIsRenamedIntoPlace) {
    using platform::DiskStep;
    // PerFile flushes each file by itself; FileSystem flushes the whole file system at once, where
    // the platform can.
    for (const InstallFlush flush : {InstallFlush::PerFile, InstallFlush::FileSystem}) {
        TempDir root;
        const fs::path contents = contents_dir(root.path());
        std::vector<ZipEntrySpec> entries{MARKER};
        for (int i = 0; i < 40; ++i)
            entries.push_back(
                {fmt::format("contents/d{}/sub/{}.bin", i % 3, i), std::string(100 + i, 'x'), i % 2 == 1});
        testing::write_zip(root / "a.zip", entries);
        // The second pass runs the same archive over the result of the first, so each file already
        // has an old copy.
        for (const bool again : {false, true}) {
            SCOPED_TRACE(again ? "over an installed tree" : "first install");
            Extraction ex;
            ex.options.install_flush = flush;
            // A new recorder for each pass keeps the positions compared below within one run.
            testing::DiskStepRecorder disk;
            ASSERT_EQ(ex.run(root / "a.zip", root.path()).phase, GameDataPhase::ready());
            // The step by which a file gets its final name, which depends on whether an old copy
            // is there.
            const DiskStep arrival = again ? DiskStep::Renamed : DiskStep::WrittenInPlace;

            const fs::path marker = installed_marker_path(root.path());
            // Looked for as a rename in both passes: the marker must not be written in place even
            // on a first install, or a crash could leave a half-written one that claims a complete
            // install.
            const auto marker_renamed = disk.first(DiskStep::Renamed, marker);
            ASSERT_TRUE(marker_renamed);
            // The marker's own bytes, then its name.
            const auto marker_flushed = disk.first(DiskStep::FileFlushed, fs::path(marker) += ".partial");
            ASSERT_TRUE(marker_flushed);
            EXPECT_LT(*marker_flushed, *marker_renamed);
            // Where the platform cannot flush a whole file system, the option falls back to single
            // files, so the checks for those apply.
            const bool whole = flush == InstallFlush::FileSystem && platform::file_system_sync_available();
            if (whole) {
                // The file system may be flushed while the files are written too; the last flush comes
                // after them all.
                const auto synced = disk.last(DiskStep::FileSystemSynced);
                ASSERT_TRUE(synced);
                EXPECT_EQ(disk.steps()[*synced].path, contents.lexically_normal());
                EXPECT_LT(*synced, *marker_renamed);
            }
            // Starts at 1 because entry 0 is the marker, which has its own checks above.
            for (std::size_t i = 1; i < entries.size(); ++i) {
                const fs::path file = contents / *contents_relative_path(entries[i].name).relative;
                const auto renamed = disk.first(arrival, file);
                ASSERT_TRUE(renamed) << file;
                EXPECT_LT(*renamed, *marker_renamed) << file;
                if (whole) {
                    // A file that arrived after the last flush might not be on the disk when the
                    // marker is.
                    EXPECT_LT(*renamed, *disk.last(DiskStep::FileSystemSynced)) << file;
                }
                if (!whole) {
                    // Over an old copy the bytes are flushed under the temporary name and then
                    // renamed; on a first install they are flushed under the file's own name.
                    // Either way the content comes before the arrival step, so a finished name
                    // does not stand for missing bytes.
                    const auto flushed =
                        disk.first(DiskStep::FileFlushed, again ? fs::path(file) += ".partial" : file);
                    ASSERT_TRUE(flushed) << file;
                    EXPECT_LT(*flushed, *renamed) << file;
                }
#ifndef _WIN32
                // The folders that got new names, and those made for them, before the marker.
                if (!whole) {
                    // Climbs from the file's folder up to and including the contents folder: for
                    // d0/sub/0.bin that is sub, d0 and contents. A new name is only durable once
                    // the folder that holds it has been synced.
                    for (fs::path folder = file.parent_path(); folder != contents.parent_path();
                         folder = folder.parent_path()) {
                        const auto synced = disk.first(DiskStep::FolderSynced, folder);
                        ASSERT_TRUE(synced) << folder;
                        EXPECT_LT(*synced, *marker_renamed) << folder;
                    }
                }
#endif
            }
#ifndef _WIN32
            // The very last folder sync must be that of the marker's own folder, after the rename;
            // otherwise the new name could be lost in a power cut.
            const auto marker_folder = disk.last(DiskStep::FolderSynced);
            ASSERT_TRUE(marker_folder);
            EXPECT_GT(*marker_folder, *marker_renamed);
            EXPECT_EQ(disk.steps()[*marker_folder].path, marker.parent_path().lexically_normal());
#endif
        }
    }
}

TEST(ExtractGameArchive, AFileThatCannotBeCreatedFailsTheJob) {
    TempDir root;
    // A folder with something in it stands where the archive has a file, so the file cannot take
    // that name.
    fs::create_directories(contents_dir(root.path()) / "taken" / "sub");
    testing::write_zip(root / "a.zip",
                       {MARKER, {"contents/taken", "file over a folder", false}, {"contents/b", "b", false}});
    Extraction ex;
    EXPECT_EQ(ex.run(root / "a.zip", root.path()).phase,
              GameDataPhase::failed("1 of 3 files failed to extract — use Repair Game Data"));
    EXPECT_TRUE(ex.result.damaged.empty()) << "nothing wrong with the archive's bytes";
    // The entry after the failed one is still written, as with damaged bytes.
    EXPECT_EQ(testing::read_file(contents_dir(root.path()) / "b"), "b");
    EXPECT_FALSE(fs::exists(installed_marker_path(root.path())));
}

// The archive cut in three at local headers, so each of x1, x2, x3 lies in one part.
struct PartsOnDisk : ::testing::Test {
    TempDir root;
    std::vector<std::string> payloads{testing::pseudo_random_bytes(30000, 5),
                                      testing::pseudo_random_bytes(30000, 6),
                                      testing::pseudo_random_bytes(100000, 7)};
    // Declared after root because the initialisers use its path, and members are built in the
    // order of their declaration.
    std::vector<fs::path> parts{root / "w.001", root / "w.002", root / "w.003"};

    void SetUp() override {
        testing::write_zip(root / "whole.zip", {MARKER,
                                                {"contents/x1.bin", payloads[0], false},
                                                {"contents/x2.bin", payloads[1], false},
                                                {"contents/x3.bin", payloads[2], false}});
        // Offsets in the order marker, x1, x2, x3. Cutting at the third and fourth puts the marker
        // and x1 in the first part, x2 in the second, and x3 with the archive's directory in the
        // last.
        const auto headers = testing::local_header_offsets(root / "whole.zip");
        ASSERT_EQ(headers.size(), 4u);
        const std::string bytes = testing::read_file(root / "whole.zip");
        // Removed so that extraction can only read the parts, and so that the folder listing in
        // the tests shows just them.
        fs::remove(root / "whole.zip");
        testing::write_file(parts[0], bytes.substr(0, headers[2]));
        testing::write_file(parts[1], bytes.substr(headers[2], headers[3] - headers[2]));
        testing::write_file(parts[2], bytes.substr(headers[3]));
    }
};

TEST_F(PartsOnDisk, AreReadInPlaceWithoutAJoinedCopy) {
    Extraction ex;
    std::vector<fs::path> seen_beside_parts;
    // Lists the files beside the parts at each publish. A joined copy would show up here even if
    // it were deleted before the end; the install folder is a directory and is left out.
    Repaint watch = [&] {
        for (auto& e : fs::directory_iterator(root.path()))
            if (e.is_regular_file()) seen_beside_parts.push_back(e.path().filename());
    };
    const GameDataTask ctx{ex.job, watch, {}};
    const auto result = extract_archive(GameArchive{parts, "w"}, root / "install", ctx, ex.options);
    EXPECT_EQ(result.phase, GameDataPhase::ready());
    EXPECT_EQ(testing::read_file(contents_dir(root / "install") / "x3.bin"), payloads[2]);
    // Without this the loop below would pass on an empty list and prove nothing.
    ASSERT_FALSE(seen_beside_parts.empty());
    for (const auto& name : seen_beside_parts)
        EXPECT_TRUE(name == "w.001" || name == "w.002" || name == "w.003") << name;
}

TEST_F(PartsOnDisk, DamageNamesThePartThatHoldsIt) {
    // Kept because the part is damaged twice and then put back for the last step.
    const std::string original = testing::read_file(parts[1]);
    // The 16 payload bytes serve as the mark: x2 is stored uncompressed, so they appear unchanged
    // in the part.
    testing::flip_byte_after(parts[1], payloads[1].substr(20000, 16));
    Extraction flipped;
    EXPECT_TRUE(flipped.run(parts, root / "install").phase.is(GameDataPhaseKind::Failed));
    EXPECT_EQ(flipped.result.damaged, std::vector<std::size_t>{1});

    // A sign-in page that a resumed range then completed: the right length, the wrong first bytes.
    const std::string page = "<html>Sign in to the network</html>";
    // The page is 35 bytes long, so it covers the 30 fixed bytes of x2's local header and the
    // start of the name, while the payload and the part's length stay the same.
    testing::write_file(parts[1], page + original.substr(page.size()));
    Extraction portal;
    EXPECT_TRUE(portal.run(parts, root / "install").phase.is(GameDataPhaseKind::Failed));
    // Its bytes no longer say where the entry's data starts, so the reader may look further on.
    ASSERT_FALSE(portal.result.damaged.empty());
    EXPECT_EQ(portal.result.damaged.front(), 1u);

    // The page where the last part should be: the directory cannot be found there.
    testing::write_file(parts[1], original);
    // Only this part held the directory, so without it no entry can be found. The blame therefore
    // falls on the last part, index 2.
    testing::write_file(parts[2], page);
    Extraction no_directory;
    EXPECT_EQ(no_directory.run(parts, root / "install").phase,
              GameDataPhase::failed("Invalid archive: Not a zip archive"));
    EXPECT_EQ(no_directory.result.damaged, std::vector<std::size_t>{2});
}

#ifdef __linux__
// A 4 MiB tmpfs as the game's file system, where this test may mount one (root on Linux).
class SmallDisk : public ::testing::Test {
  protected:
    TempDir root;
    // The contents folder lies below build/fs, so the small file system takes the installed files
    // while the archive in root stays outside it.
    fs::path mount_point = root / "build" / "fs";

    void SetUp() override {
        fs::create_directories(mount_point);
        if (::mount("tmpfs", mount_point.c_str(), "tmpfs", 0, "size=4m") != 0)
            GTEST_SKIP() << "cannot mount a tmpfs here (errno " << errno << ")";
        // Set only after a successful mount. TearDown runs after a skipped SetUp too and must not
        // unmount what was not mounted.
        mounted_ = true;
    }
    void TearDown() override {
        // Detached before the TempDir member is destroyed, so its clean-up finds an ordinary
        // folder and no mount.
        if (mounted_) ::umount2(mount_point.c_str(), MNT_DETACH);
    }

  private:
    bool mounted_ = false;
};

TEST_F(SmallDisk, AnArchiveThatDoesNotFitIsRefusedAndOneThatFillsItIsADiskError) {
    // Each file of 3 MiB fits on the 4 MiB disk by itself, but the two together do not.
    testing::write_zip(root / "a.zip",
                       {MARKER,
                        {"contents/one.bin", testing::pseudo_random_bytes(3u << 20, 1), false},
                        {"contents/two.bin", testing::pseudo_random_bytes(3u << 20, 2), false}});
    testing::write_file(contents_dir(root.path()) / "kept.txt", "kept");

    Extraction refused; // the file system's own figure: about 4 MiB free, 6 MiB needed
    // With no function set, the free space is asked of the real file system.
    refused.options.free_space = nullptr;
    const GameDataState end = refused.run(root / "a.zip", root.path());
    ASSERT_TRUE(end.phase.is(GameDataPhaseKind::Failed));
    // Free space is rounded down and the need is rounded up: about 4 MiB reads as 0.0 GB and 6 MiB
    // as 0.1 GB, so the two figures still differ.
    EXPECT_EQ(end.phase.failure, "Not enough disk space: 0.0 GB free, 0.1 GB needed");
    // The refusal comes before the first write, so the earlier file is the only one there.
    EXPECT_EQ(files_under(mount_point),
              std::vector<fs::path>{"data/user/0/com.quellaris.orvelx/files/contents/kept.txt"});

    // Keeps the constructor's answer of 2^40 bytes, so the space check passes and the write itself
    // runs out of room.
    Extraction fooled; // told there is room, the disk fills half-way
    EXPECT_EQ(fooled.run(root / "a.zip", root.path()).phase,
              GameDataPhase::failed("Disk error: No space left on device"));
    EXPECT_FALSE(fs::exists(installed_marker_path(root.path())));
    // The file being written when the disk filled up must be cleaned away.
    EXPECT_FALSE(any_partial_file(root.path()));
}

// The game's file system mounted read-only, as a root on a write-protected drive: every job that
// writes says so, instead of the system's word for the first file it could not open.
TEST_F(SmallDisk, AReadOnlyGameFolderIsNamedAsSuch) {
    testing::write_zip(root / "a.zip", {MARKER, {"contents/one.bin", "one", false}});
    // Written while the disk is still writable; the remount below keeps the contents and only
    // forbids changes.
    testing::write_file(installed_marker_path(root.path()), "marker");
    EXPECT_EQ(read_only_game_folder(contents_dir(root.path())), std::nullopt);
    ASSERT_EQ(::mount("tmpfs", mount_point.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=4m"), 0) << errno;

    EXPECT_EQ(read_only_game_folder(contents_dir(root.path())), "The game folder is read-only");
    // A folder that does not exist yet must give the same answer, as on a first install.
    EXPECT_EQ(read_only_game_folder(contents_dir(root.path()) / "not" / "made" / "yet"),
              "The game folder is read-only");
    Extraction ex;
    EXPECT_EQ(ex.run(root / "a.zip", root.path()).phase,
              GameDataPhase::failed("The game folder is read-only"));
    // The job is refused before the old install is withdrawn, so its marker still stands.
    EXPECT_EQ(testing::read_file(installed_marker_path(root.path())), "marker");
}

// A file name beyond what the file system takes cannot be mended by a repair: the message says what
// is wrong and which file.
TEST(ExtractGameArchive, ANameTooLongForTheFileSystemIsNamed) {
    TempDir root;
    // Common Linux file systems take names of up to 255 bytes, so 300 is too long wherever the
    // test folder lies.
    const std::string long_name(300, 'n');
    testing::write_zip(root / "a.zip", {MARKER,
                                        {"contents/short.bin", "s", false},
                                        {"contents/" + long_name + ".bin", "l", false},
                                        {"contents/z.bin", "z", false}});
    Extraction ex;
    const GameDataState end = ex.run(root / "a.zip", root.path());
    ASSERT_TRUE(end.phase.is(GameDataPhaseKind::Failed));
    // The appended empty path adds a trailing separator, so the message must go on to something
    // below the contents folder.
    EXPECT_TRUE(end.phase.failure.starts_with("File name too long: " +
                                              platform::path_to_utf8(contents_dir(root.path()) / "")))
        << end.phase.failure;
    EXPECT_TRUE(end.phase.failure.ends_with("\u2026")) << "a path of any length is shown cut";
    EXPECT_FALSE(fs::exists(installed_marker_path(root.path())));
}
#endif

TEST(DiskSpace, ShortageReadsInTenthsOfAGigabyteThatNeverLookAlike) {
    GameDataOptions options;
    // 1.2 * 2^30 is 1288490188.8, so this is the first whole byte above it and reads as 1.2 when
    // rounded down.
    const std::uint64_t free_bytes = 1288490189; // just over 1.2 GB
    options.free_space = [&](const fs::path&) { return std::optional<std::uint64_t>(free_bytes); };
    // A need equal to the free space is no shortage.
    EXPECT_EQ(disk_space_shortage(options, "/", free_bytes), std::nullopt);
    // One byte too many: the need is rounded up to 1.3. Ordinary rounding would print 1.2 on both
    // sides, a refusal nobody could understand.
    EXPECT_EQ(disk_space_shortage(options, "/", free_bytes + 1),
              "Not enough disk space: 1.2 GB free, 1.3 GB needed");
    // 4548400000 / 2^30 is 4.236, rounded up to 4.3.
    EXPECT_EQ(disk_space_shortage(options, "/", 4548400000ull),
              "Not enough disk space: 1.2 GB free, 4.3 GB needed");
    options.free_space = [](const fs::path&) { return std::optional<std::uint64_t>(); };
    EXPECT_EQ(disk_space_shortage(options, "/", 1ull << 50), std::nullopt) << "no figure, no refusal";
}

#ifdef _WIN32
// Only on Windows can a program that has a file open keep it from being replaced: past the wait the
// install says which file and who holds it, and the file keeps its old bytes.
TEST(ExtractGameArchive, AFileHeldPastTheWaitIsNamedWithWhoHoldsIt) {
    TempDir root;
    testing::write_zip(root / "a.zip",
                       {MARKER, {"contents/tables/a.json", "new", false}, {"contents/b.bin", "B", false}});
    const fs::path contents = contents_dir(root.path());
    const fs::path held = contents / "tables" / "a.json";
    testing::write_file(held, "old");
    // A share mode of 0 keeps others from opening, replacing or deleting the file for as long as
    // this handle is open.
    HANDLE holder =
        CreateFileW(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    Extraction ex;
    const GameDataState end = ex.run(root / "a.zip", root.path());
    // Closed before the file is read back below, which the exclusive handle would also prevent.
    CloseHandle(holder);
    // The held file is named relative to the contents folder, with the system's own separators,
    // and counts as one failed entry of three.
    EXPECT_EQ(end.phase, GameDataPhase::failed("1 of 3 files failed to extract — another program (antivirus, "
                                               "indexer, backup) holds tables\\a.json; use Repair Game Data "
                                               "once it lets go"));
    EXPECT_EQ(testing::read_file(held), "old");
    // Being kept out of one file does not stop the others from being installed.
    EXPECT_EQ(testing::read_file(contents / "b.bin"), "B");
    EXPECT_FALSE(any_partial_file(root.path()));
}
#endif

} // namespace
} // namespace launcher
