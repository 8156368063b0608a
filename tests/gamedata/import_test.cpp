/*
 * Runs the import on real files in temporary directories and judges it by the final phase and by
 * what is left on disk. The fixture builds one small archive and cuts it in three; run() hands the
 * chosen paths to import_game_data and returns the state it ended in, and the tests then look at
 * the marker, the extracted data and the downloads folder. Tests that need an earlier installation
 * first import the parts into the same root.
 */
#include "gamedata/import.h"

#include "core/config.h"
#include "support/game_data_fixture.h"
#include "support/job_printers.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"

#include <gtest/gtest.h>

namespace launcher {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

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
        // Integer division can leave one or two bytes over, so the last part runs to the end: 100
        // bytes would split as 33, 33 and 34.
        const std::size_t third = archive_bytes.size() / 3;
        for (int i = 0; i < 3; ++i) {
            testing::write_file(elsewhere / ("ORVEL-MIXAL-game-data-v1.zip.00" + std::to_string(i + 1)),
                                archive_bytes.substr(i * third, i == 2 ? std::string::npos : third));
        }
    }

    GameDataState run(std::vector<fs::path> chosen) {
        SharedGameDataState job;
        std::vector<std::string> statuses;
        GameDataOptions options;
        // A fixed 1 TiB, so the result doesn't depend on the room left on the machine running the
        // tests.
        options.free_space = [](const fs::path&) { return std::optional<std::uint64_t>(1ull << 40); };
        import_game_data(std::move(chosen), root.path(),
                         GameDataTask{job, [&] { statuses.push_back(job.snapshot().status); }, {}}, options);
        EXPECT_EQ(statuses.front(), "Importing local game data...");
        return job.snapshot();
    }
    fs::path part(int n) const { return elsewhere / ("ORVEL-MIXAL-game-data-v1.zip.00" + std::to_string(n)); }
    // Both are needed: the marker alone would not show that the extracted bytes are right.
    bool installed() const {
        return fs::exists(installed_marker_path(root.path())) &&
               testing::read_file(contents_dir(root.path()) / "data.bin") == payload;
    }
    // Nothing was copied: the downloads folder was never made.
    bool nothing_copied() const { return !fs::exists(downloads_dir(root.path())); }
};

TEST_F(ImportFixture, OneArchiveIsExtractedInPlaceWhateverTheCaseOfItsExtension) {
    fs::copy_file(elsewhere / "ORVEL-MIXAL-game-data-v1.zip", elsewhere / "archive.ZIP");
    for (const char* name : {"ORVEL-MIXAL-game-data-v1.zip", "archive.ZIP"}) {
        // Without this the second name could pass on the data.bin the first one left.
        fs::remove_all(contents_dir(root.path()));
        EXPECT_EQ(run({elsewhere / name}).phase, GameDataPhase::ready()) << name;
        EXPECT_TRUE(installed()) << name;
        EXPECT_TRUE(nothing_copied()) << name;
        EXPECT_EQ(testing::read_file(elsewhere / name), archive_bytes);
    }
}

TEST_F(ImportFixture, PartsInAnyOrderAreReadSortedInPlace) {
    EXPECT_EQ(run({part(3), part(1), part(2)}).phase, GameDataPhase::ready());
    EXPECT_TRUE(installed());
    EXPECT_TRUE(nothing_copied());
    EXPECT_TRUE(fs::exists(part(1)) && fs::exists(part(2)) && fs::exists(part(3)));
}

TEST_F(ImportFixture, MissingLastPartIsAnInvalidArchive) {
    // A ZIP's central directory sits at its end, so without part 3 there is nothing to list the
    // entries from.
    GameDataState end = run({part(2), part(1)});
    ASSERT_TRUE(end.phase.is(GameDataPhaseKind::Failed));
    EXPECT_TRUE(end.phase.failure.starts_with("Invalid archive: ")) << end.phase.failure;
    EXPECT_TRUE(nothing_copied());
}

TEST_F(ImportFixture, AnUnrelatedZipIsRefusedAndTheInstallationKept) {
    ASSERT_EQ(run({part(1), part(2), part(3)}).phase, GameDataPhase::ready());
    // Its data.bin shares a name with the installed one but not its bytes, so unpacking it over
    // the contents would make installed() false.
    testing::write_zip(elsewhere / "holiday.zip",
                       {{"a.jpg", "a", false}, {"b.jpg", "b", false}, {"data.bin", "not the game", false}});
    EXPECT_EQ(run({elsewhere / "holiday.zip"}).phase,
              GameDataPhase::failed(
                  "Not the game data: holiday.zip has no contents/manifest/version_android_zip.manifestenc"));
    EXPECT_TRUE(installed());
    EXPECT_FALSE(fs::exists(contents_dir(root.path()) / "a.jpg"));
}

TEST_F(ImportFixture, AFailedImportLeavesNoMarker) {
    ASSERT_EQ(run({part(1), part(2), part(3)}).phase, GameDataPhase::ready());
    // Filler of the same length leaves part 3 at its offset with the ZIP directory intact, so the
    // damage lies in the bytes of data.bin and not in the list of entries.
    testing::write_file(part(2), std::string(testing::file_length_or_zero_for_test(part(2)), 'x'));
    EXPECT_TRUE(run({part(1), part(2), part(3)}).phase.is(GameDataPhaseKind::Failed));
    EXPECT_FALSE(fs::exists(installed_marker_path(root.path())));
    EXPECT_EQ(testing::read_file(contents_dir(root.path()) / "data.bin"), payload) << "the intact copy stays";
}

} // namespace
} // namespace launcher
