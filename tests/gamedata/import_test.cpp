#include "gamedata/import.h"

#include "core/config.h"
#include "support/job_printers.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"

#include <gtest/gtest.h>

namespace launcher {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

TEST(FileExtension, IsTheTextAfterTheLastDotOfTheName) {
    EXPECT_EQ(file_extension("/a/ORVEL-MIXAL-game-data-v1.zip"), "zip");
    EXPECT_EQ(file_extension("/a/archive.ZIP"), "ZIP");
    EXPECT_EQ(file_extension("/a.b/part.001"), "001");
    EXPECT_EQ(file_extension("/a/.zip"), "");
    EXPECT_EQ(file_extension("/a/.."), "");
    EXPECT_EQ(file_extension("/a.zip/noext"), "");
}

// An install root with a game archive beside it, whole and in three parts.
struct ImportFixture : ::testing::Test {
    TempDir root;
    TempDir elsewhere;
    std::string archive_bytes;
    std::string payload = testing::pseudo_random_bytes(120000, 11);

    void SetUp() override {
        testing::write_zip(elsewhere / "ORVEL-MIXAL-game-data-v1.zip",
                           {{"contents/manifest/version_android_zip.manifestenc", "m", false},
                            {"contents/data.bin", payload, true}});
        archive_bytes = testing::read_file(elsewhere / "ORVEL-MIXAL-game-data-v1.zip");
        const std::size_t third = archive_bytes.size() / 3;
        for (int i = 0; i < 3; ++i) {
            testing::write_file(elsewhere / ("ORVEL-MIXAL-game-data-v1.zip.00" + std::to_string(i + 1)),
                                archive_bytes.substr(i * third, i == 2 ? std::string::npos : third));
        }
    }

    JobState run(std::vector<fs::path> chosen) {
        SharedJobState job;
        std::vector<std::string> statuses;
        import_game_data(std::move(chosen), root.path(),
                         JobContext{job, [&] { statuses.push_back(job.snapshot().status); }, {}});
        EXPECT_EQ(statuses.front(), "Importing local game data...");
        return job.snapshot();
    }
    fs::path part(int n) const { return elsewhere / ("ORVEL-MIXAL-game-data-v1.zip.00" + std::to_string(n)); }
    bool installed() const {
        return fs::exists(installed_marker_path(root.path())) &&
               testing::read_file(contents_dir(root.path()) / "data.bin") == payload;
    }
    bool merged_left() const { return fs::exists(downloads_dir(root.path()) / IMPORTED_MERGED_NAME); }
};

TEST_F(ImportFixture, SingleZipIsExtractedInPlace) {
    EXPECT_EQ(run({elsewhere / "ORVEL-MIXAL-game-data-v1.zip"}).phase, JobPhase::ready());
    EXPECT_TRUE(installed());
    EXPECT_FALSE(fs::exists(downloads_dir(root.path())));
    EXPECT_EQ(testing::read_file(elsewhere / "ORVEL-MIXAL-game-data-v1.zip"), archive_bytes);
}

TEST_F(ImportFixture, PartsInAnyOrderAreJoinedSortedAndTheCopyRemoved) {
    EXPECT_EQ(run({part(3), part(1), part(2)}).phase, JobPhase::ready());
    EXPECT_TRUE(installed());
    EXPECT_FALSE(merged_left());
    EXPECT_TRUE(fs::exists(part(1)) && fs::exists(part(2)) && fs::exists(part(3)));
}

TEST_F(ImportFixture, UpperCaseZipGoesThroughTheJoinedCopy) {
    fs::copy_file(elsewhere / "ORVEL-MIXAL-game-data-v1.zip", elsewhere / "archive.ZIP");
    EXPECT_EQ(run({elsewhere / "archive.ZIP"}).phase, JobPhase::ready());
    EXPECT_TRUE(installed());
    EXPECT_FALSE(merged_left());
}

TEST_F(ImportFixture, MissingLastPartIsAnInvalidArchive) {
    JobState end = run({part(2), part(1)});
    ASSERT_TRUE(end.phase.is(JobPhaseKind::Failed));
    EXPECT_TRUE(end.phase.failure.starts_with("Invalid archive: ")) << end.phase.failure;
    EXPECT_FALSE(merged_left());
}

} // namespace
} // namespace launcher
