#include "gamedata/archive.h"

#include "core/config.h"
#include "support/job_printers.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

namespace launcher {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::ZipEntrySpec;

struct Step {
    std::string status;
    float progress;
};

// Runs an extraction the way a job does and keeps every published state.
struct Extraction {
    SharedJobState job;
    std::vector<Step> steps;

    explicit Extraction(JobPhase start = JobPhase::extracting()) { job.lock()->phase = start; }

    JobState run(const fs::path& archive, const fs::path& root) {
        Repaint repaint = [this] {
            auto s = job.snapshot();
            steps.push_back({s.status, s.progress});
        };
        extract_game_archive(archive, root, JobContext{job, repaint, {}});
        return job.snapshot();
    }
};

std::vector<fs::path> files_under(const fs::path& root) {
    std::vector<fs::path> out;
    for (auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) out.push_back(fs::relative(e.path(), root));
    std::sort(out.begin(), out.end());
    return out;
}

TEST(ContentsRelativePath, StripsPrefixesAndRefusesToClimbOut) {
    struct Case {
        const char* name;
        std::optional<const char*> expected;
    };
    const Case cases[] = {
        {"contents/manifest/x", "manifest/x"},
        {"contents/contents/a", "a"},
        {"manifest/a.bin", "manifest/a.bin"},
        {"//abs/file", "abs/file"},
        {"contents//a/./b", "a/b"},
        {"win\\style\\file", "win/style/file"},
        {"contents/", std::nullopt},
        {"contents/contents/", std::nullopt},
        {"", std::nullopt},
        {"../evil", std::nullopt},
        {"contents/../../evil", std::nullopt},
        {"a/b/../../../evil", std::nullopt},
        {"..\\evil", std::nullopt},
        {"a\\..\\..\\evil", std::nullopt},
        {"a/.. /evil", std::nullopt},
        {"C:\\Windows\\evil", std::nullopt},
        {"C:/evil", std::nullopt},
        {"c:evil", std::nullopt},
        {"a/D:/evil", std::nullopt},
        {"\\\\server\\share\\evil", std::nullopt},
        {"\\root\\evil", std::nullopt},
    };
    for (const auto& c : cases) {
        auto got = contents_relative_path(c.name);
        if (c.expected) {
            ASSERT_TRUE(got.has_value()) << c.name;
            EXPECT_EQ(got->generic_string(), *c.expected) << c.name;
        } else {
            EXPECT_FALSE(got.has_value()) << c.name << " -> " << got->generic_string();
        }
    }
}

TEST(ExtractGameArchive, PlacesEntriesAndSkipsWhatWouldLeaveTheContentsFolder) {
    TempDir root;
    const fs::path contents = contents_dir(root.path());
    testing::write_file(contents / "kept.txt", "not in the archive");
    testing::write_file(contents / "manifest" / "old.bin", "old");
    const std::string big = testing::pseudo_random_bytes(700000, 9);
    testing::write_zip(root / "a.zip", {
                                           {"contents/", "", false},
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
    JobState end = ex.run(root / "a.zip", root.path());
    EXPECT_EQ(end.phase, JobPhase::ready());
    EXPECT_EQ(end.status, "All game files verified!");
    EXPECT_EQ(end.progress, 1.0f);
    EXPECT_TRUE(fs::is_directory(contents / "enc"));
    EXPECT_EQ(testing::read_file(contents / "manifest" / "a.bin"), "A");
    EXPECT_EQ(testing::read_file(contents / "nested.bin"), "N");
    EXPECT_EQ(testing::read_file(contents / "big.bin"), big);
    EXPECT_EQ(testing::read_file(contents / "manifest" / "old.bin"), "new");
    EXPECT_EQ(testing::read_file(contents / "kept.txt"), "not in the archive");
    // Nothing outside the contents folder but the archive itself.
    for (const auto& f : files_under(root.path())) {
        const std::string s = f.generic_string();
        EXPECT_TRUE(s == "a.zip" ||
                    s.starts_with("build/fs/data/user/0/com.quellaris.orvelx/files/contents/"))
            << s;
    }
    // The first and the last entry give the two steps; "contents/" gives none (index 0 is skipped).
    ASSERT_GE(ex.steps.size(), 2u);
    EXPECT_EQ(ex.steps[0].status, "11/11 files");
    EXPECT_EQ(testing::read_file(contents / "last.txt"), "L");
}

TEST(ExtractGameArchive, PublishesEvery250EntriesAndMapsTheRepairBand) {
    TempDir root;
    std::vector<ZipEntrySpec> entries;
    for (int i = 0; i < 1000; ++i)
        entries.push_back({fmt::format("contents/f/{}.txt", i), "x", i % 2 == 0});
    testing::write_zip(root / "a.zip", entries);

    Extraction plain;
    plain.run(root / "a.zip", root.path());
    std::vector<std::string> statuses;
    for (auto& s : plain.steps)
        statuses.push_back(s.status);
    EXPECT_EQ(statuses,
              (std::vector<std::string>{"1/1000 files", "251/1000 files", "501/1000 files", "751/1000 files",
                                        "1000/1000 files", "All game files verified!"}));
    EXPECT_FLOAT_EQ(plain.steps[1].progress, 0.251f);

    Extraction repair(JobPhase::repairing());
    JobState end = repair.run(root / "a.zip", root.path());
    ASSERT_EQ(repair.steps.size(), 6u);
    EXPECT_FLOAT_EQ(repair.steps[0].progress, 0.68032f);
    EXPECT_FLOAT_EQ(repair.steps[4].progress, 1.0f);
    EXPECT_EQ(end.phase, JobPhase::ready());
}

TEST(ExtractGameArchive, EmptyArchiveIsReadyAtOnce) {
    TempDir root;
    // libzip writes no file for an archive without entries: the end record alone is one.
    testing::write_file(root / "a.zip", std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    Extraction ex;
    JobState end = ex.run(root / "a.zip", root.path());
    EXPECT_EQ(end.phase, JobPhase::ready());
    EXPECT_EQ(end.progress, 1.0f);
    EXPECT_EQ(end.status, "All game files verified!");
}

TEST(ExtractGameArchive, ArchivesThatCannotBeReadFailWithTheirKind) {
    TempDir root;
    testing::write_zip(root / "whole.zip", {{"contents/a", testing::pseudo_random_bytes(20000, 1), false}});
    std::string bytes = testing::read_file(root / "whole.zip");
    testing::write_file(root / "truncated.zip", bytes.substr(0, bytes.size() - 30));
    testing::write_file(root / "text.zip", "just some text, no archive at all");

    struct Case {
        const char* file;
        const char* failure;
    };
    for (const Case& c : {Case{"missing.zip", "Cannot open zip: No such file or directory"},
                          Case{"truncated.zip", "Invalid archive: Not a zip archive"},
                          Case{"text.zip", "Invalid archive: Not a zip archive"}}) {
        Extraction ex;
        EXPECT_EQ(ex.run(root / c.file, root.path()).phase, JobPhase::failed(c.failure)) << c.file;
    }
}

TEST(ExtractGameArchive, DamagedEntriesFailTheJobAndLeaveNoHalfFile) {
    TempDir root;
    const fs::path contents = contents_dir(root.path());
    const std::string stored = "STORED-MARK" + testing::pseudo_random_bytes(30000, 4);
    const std::string deflated = "DEFLATE-MARK-" + std::string(30000, 'q');
    testing::write_zip(root / "crc.zip",
                       {{"contents/good.bin", "fine", false},
                        {"contents/manifest/version_android_zip.manifestenc", stored, false}});
    testing::flip_byte_after(root / "crc.zip", "STORED-MARK", 20000);
    testing::write_zip(root / "deflate.zip",
                       {{"contents/d.txt", deflated, true}, {"contents/e.txt", "e", false}});
    std::string raw = testing::read_file(root / "deflate.zip");
    raw[raw.find("contents/d.txt", 30) + 20] ^= 0x33; // inside the compressed stream of d.txt
    testing::write_file(root / "deflate.zip", raw);

    Extraction crc;
    EXPECT_EQ(crc.run(root / "crc.zip", root.path()).phase,
              JobPhase::failed("1 of 2 files failed to extract — use Repair Game Data"));
    EXPECT_EQ(testing::read_file(contents / "good.bin"), "fine");
    EXPECT_FALSE(fs::exists(installed_marker_path(root.path())));

    Extraction deflate;
    EXPECT_EQ(deflate.run(root / "deflate.zip", root.path()).phase,
              JobPhase::failed("1 of 2 files failed to extract — use Repair Game Data"));
    EXPECT_FALSE(fs::exists(contents / "d.txt"));
    EXPECT_EQ(testing::read_file(contents / "e.txt"), "e");
}

TEST(ExtractGameArchive, AFileThatCannotBeCreatedFailsTheJob) {
    TempDir root;
    fs::create_directories(contents_dir(root.path()) / "taken" / "sub");
    testing::write_zip(root / "a.zip",
                       {{"contents/taken", "file over a folder", false}, {"contents/b", "b", false}});
    Extraction ex;
    EXPECT_EQ(ex.run(root / "a.zip", root.path()).phase,
              JobPhase::failed("1 of 2 files failed to extract — use Repair Game Data"));
    EXPECT_EQ(testing::read_file(contents_dir(root.path()) / "b"), "b");
}

TEST(AssembleParts, JoinsInOrderAndSkipsWhatCannotBeRead) {
    TempDir dir;
    const std::string a = testing::pseudo_random_bytes(300001, 1), c = testing::pseudo_random_bytes(5, 3);
    testing::write_file(dir / "p.001", a);
    testing::write_file(dir / "p.003", c);
    testing::write_file(dir / "merged.zip", "an older, longer merged archive that must go");
    assemble_parts({dir / "p.001", dir / "p.002", dir / "p.003"}, dir / "merged.zip");
    EXPECT_EQ(testing::read_file(dir / "merged.zip"), a + c);
    EXPECT_EQ(testing::read_file(dir / "p.001"), a); // parts untouched

    assemble_parts({dir / "p.001"}, dir / "no-such-folder" / "merged.zip"); // nothing to create: no effect
    EXPECT_FALSE(fs::exists(dir / "no-such-folder"));
}

TEST(AssembleParts, SplitArchiveExtractsAfterJoining) {
    TempDir root;
    testing::write_zip(root / "whole.zip",
                       {{"contents/x.bin", testing::pseudo_random_bytes(90000, 5), false}});
    const std::string bytes = testing::read_file(root / "whole.zip");
    const std::size_t third = bytes.size() / 3;
    testing::write_file(root / "w.001", bytes.substr(0, third));
    testing::write_file(root / "w.002", bytes.substr(third, third));
    testing::write_file(root / "w.003", bytes.substr(2 * third));
    assemble_parts({root / "w.001", root / "w.002", root / "w.003"}, root / "m.zip");
    EXPECT_EQ(testing::file_digest(root / "m.zip"), testing::bytes_digest(bytes));
    Extraction ex;
    EXPECT_EQ(ex.run(root / "m.zip", root.path()).phase, JobPhase::ready());
}

} // namespace
} // namespace launcher
