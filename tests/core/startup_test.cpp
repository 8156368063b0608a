/*
 * Checks what the launcher concludes from the disk when it starts. One half builds the first
 * game-data state from the part files, their range maps and the installed flag; the other half
 * corrects loaded settings, namely the background video and that flag. The two meet in the last
 * test: the settings are adjusted first, and the corrected flag then decides whether the first
 * state may be Ready. Each test works in its own temporary install root.
 */
#include "core/startup.h"

#include "core/game_data_files.h"
#include "core/install_paths.h"
#include "core/part_ranges.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace launcher {
namespace {

using testing::TempDir;

TEST(StartupPhase, FromPartFilesAndMarker) {
    struct Case {
        const char* name;
        std::array<std::int64_t, 3> parts; // -1: no file
        bool installed;
        GameDataPhaseKind phase;
        std::uint64_t done;
        float progress;
        std::string status;
    };
    // The byte counts are summed over the parts: 1600000000 + 5 * 2^20 = 1605242880, which is
    // 1530.9 MB of 2^20 bytes and is shown cut down to 1530.
    const Case cases[] = {
        {"nothing",
         {-1, -1, -1},
         false,
         GameDataPhaseKind::Idle,
         0,
         0.0f,
         "Connecting to orvel-port.example..."},
        {"zero-byte parts",
         {0, 0, -1},
         false,
         GameDataPhaseKind::Idle,
         0,
         0.0f,
         "Connecting to orvel-port.example..."},
        // Parts of a launcher that kept no sizes: the total is not known, no percent is shown.
        {"some bytes",
         {1600000000, 5 << 20, -1},
         false,
         GameDataPhaseKind::Paused,
         1605242880,
         0.0f,
         "1530 MB downloaded"},
        {"above the total",
         {1600000000, 1600000000, 2000000000},
         false,
         GameDataPhaseKind::Paused,
         5200000000,
         0.0f,
         "4959 MB downloaded"},
        {"installed wins", {1000, -1, -1}, true, GameDataPhaseKind::Ready, 0, 0.0f, "Game data ready"},
    };
    for (const Case& c : cases) {
        TempDir root;
        for (std::size_t i = 0; i < 3; ++i) {
            // Zero still creates an empty file and -1 creates none; both must end in the same Idle
            // state, since neither holds a byte to resume from.
            if (c.parts[i] >= 0) {
                testing::write_sized_file(downloads_dir(root.path()) / PART_NAMES[i],
                                          static_cast<std::uint64_t>(c.parts[i]));
            }
        }
        GameDataState s = initial_game_data_state(root.path(), c.installed, "orvel-port.example");
        EXPECT_EQ(s.phase.kind, c.phase) << c.name;
        EXPECT_EQ(s.done_bytes, c.done) << c.name;
        EXPECT_FLOAT_EQ(s.progress, c.progress) << c.name;
        EXPECT_EQ(s.status, c.status) << c.name;
        // The same figure stands in total_bytes for each case, so it alone does not tell whether
        // the total can be shown. That is what total_known is for: it is false for the paused
        // cases, whose parts have no map beside them.
        EXPECT_EQ(s.total_bytes, 4548400000u) << c.name;
        EXPECT_EQ(s.total_known, c.phase != GameDataPhaseKind::Paused) << c.name;
    }
}

// After an interrupted download the card shows the sizes the host gave, kept in the range maps.
TEST(StartupPhase, TheSizesKeptBesideThePartsGiveTheTotal) {
    TempDir root;
    const std::uint64_t sizes[] = {60u << 20, 60u << 20, 59u << 20};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto part = downloads_dir(root.path()) / PART_NAMES[i];
        // The first part is complete; the other two are empty files whose maps hold a size but no
        // range. The sizes alone must be enough to make the total known: 60 + 60 + 59 = 179 MB.
        testing::write_sized_file(part, i == 0 ? sizes[0] : 0);
        ASSERT_TRUE(write_part_ranges(
            part,
            PartRanges{sizes[i], i == 0 ? std::vector<ByteRange>{{0, sizes[0]}} : std::vector<ByteRange>{}}));
    }
    // Bytes past the map's claims (written, never flushed and named) do not count.
    testing::write_sized_file(downloads_dir(root.path()) / PART_NAMES[1], 5u << 20);
    const GameDataState s = initial_game_data_state(root.path(), false, "orvel-port.example");
    EXPECT_EQ(s.phase.kind, GameDataPhaseKind::Paused);
    EXPECT_TRUE(s.total_known);
    EXPECT_EQ(s.total_bytes, 179u << 20);
    EXPECT_EQ(s.done_bytes, 60u << 20);
    EXPECT_EQ(s.status, "60 / 179 MB");
    EXPECT_FLOAT_EQ(s.progress, 60.0f / 179.0f);
}

TEST(StartupAdjustments, VideoDefaultAndMarker) {
    TempDir tmp;
    const std::string builtin = (tmp / "bg.mp4").string();
    struct Case {
        const char* name;
        std::optional<std::string> saved;
        bool builtin_exists;
        std::optional<std::string> expected;
        bool static_art = false;
    };
    const Case cases[] = {
        {"absent, builtin exists", std::nullopt, true, builtin},
        {"static art chosen, builtin exists: stays null", std::nullopt, true, std::nullopt, true},
        {"absent, no builtin", std::nullopt, false, std::nullopt},
        {"2160p, builtin exists", "/v/clip-2160p.mp4", true, builtin},
        {"2160p, no builtin", "/v/clip-2160p.mp4", false, "/v/clip-2160p.mp4"},
        {"own video kept", "/v/missing.mp4", true, "/v/missing.mp4"},
    };
    for (const Case& c : cases) {
        // Whether the file exists is part of the case's input, so the one left by the case before
        // is removed first. Removing a missing file is no error here.
        std::filesystem::remove(builtin);
        if (c.builtin_exists) testing::write_file(builtin, "x");
        LauncherConfig cfg;
        cfg.custom_bg_video = c.saved;
        cfg.static_bg_art = c.static_art;
        apply_startup_adjustments(cfg, tmp.path() / "root", builtin);
        EXPECT_EQ(cfg.custom_bg_video, c.expected) << c.name;
        // No marker lies under this root, so adjusting the video must not turn the flag on as a
        // side effect.
        EXPECT_FALSE(cfg.game_data_installed) << c.name;
    }

    LauncherConfig cfg;
    cfg.game_data_installed = true;
    apply_startup_adjustments(cfg, tmp.path() / "root", builtin);
    EXPECT_TRUE(cfg.game_data_installed) << "nothing on disk contradicts the flag";
    // A marker on disk outweighs a saved false: the flag is raised again from the file alone.
    testing::write_file(installed_marker_path(tmp.path() / "root"), "m");
    cfg.game_data_installed = false;
    apply_startup_adjustments(cfg, tmp.path() / "root", builtin);
    EXPECT_TRUE(cfg.game_data_installed);
}

// An extraction killed half-way leaves the flag saved as true, no marker and the parts or
// half-written files behind: that is not an install, and START GAME must not be offered over it.
TEST(StartupAdjustments, AMissingMarkerWithLeftoversOfAnExtractionIsNotInstalled) {
    struct Case {
        const char* name;
        std::vector<std::filesystem::path> files; // below the install root
        bool installed;
    };
    // Built on an empty root so the paths stay relative. Below, root / f would throw the temporary
    // root away if f were absolute.
    const std::filesystem::path contents = contents_dir("");
    // Complete files without a marker do not contradict the saved flag; one part file or one
    // ".partial" name, even deep in the tree, does.
    const Case cases[] = {
        {"only extracted files", {contents / "data.bin", contents / "manifest" / "other"}, true},
        {"a part file", {downloads_dir("") / PART_NAMES[2]}, false},
        {"a half-written file", {contents / "data.bin", contents / "deep" / "x.bin.partial"}, false},
    };
    for (const Case& c : cases) {
        TempDir root;
        for (const auto& f : c.files)
            testing::write_file(root / f, "x");
        LauncherConfig cfg;
        cfg.game_data_installed = true;
        // The video path names a file that is not created, so the background rule has nothing to
        // offer.
        apply_startup_adjustments(cfg, root.path(), (root / "no-video.mp4").string());
        EXPECT_EQ(cfg.game_data_installed, c.installed) << c.name;
        // Ready must appear exactly when the corrected flag says installed; otherwise the card and
        // the settings would disagree.
        EXPECT_EQ(initial_game_data_state(root.path(), cfg.game_data_installed, "x").phase.kind ==
                      GameDataPhaseKind::Ready,
                  c.installed)
            << c.name;
    }
}

} // namespace
} // namespace launcher
