/*
 * Checks the pure functions that turn launcher state into what the main window shows, without
 * opening a window or running a job. Each test builds a state by hand, passes it to a model
 * function and compares the labels, flags, icons and clicks that come back. The main card is
 * covered first by game-data phase alone, then with a rebuild, a refusal or a starting game laid
 * over it. The percent rounding, the APK card and the side bar's tooltip follow.
 */
#include "app/main_window/main_card_model.h"
#include "app/main_window/side_bar_model.h"
#include "gamedata/game_data_feature.h"
#include "updates/apk_card_model.h"

#include <gtest/gtest.h>

#include <cmath>

namespace launcher {
namespace {

// Fields not set here keep their defaults, under which the labels do show a percent. The default
// status is the text the hero rows expect back as their status line.
GameDataState job_in(GameDataPhase phase, float progress, std::string status = "42 / 4338 MB") {
    GameDataState s;
    s.phase = std::move(phase);
    s.progress = progress;
    s.status = std::move(status);
    return s;
}

TEST(MainCardModel, EveryPhase) {
    struct Case {
        GameDataPhase phase;
        float progress;
        bool hero;
        std::string label;
        // Empty where hovering changes nothing, as in the phases without a progress label and
        // during extraction.
        std::optional<std::string> hover;
        bool gold, enabled;
        CardIcon icon;
        std::optional<Click> action;
        // Compared only in rows where hero is true; in the other rows the zero is a filler that no
        // check reads.
        float shown_progress;
    };
    // The same Pause click serves two phases: it pauses a download and, under the label STOP
    // REPAIR, ends a repair. Extraction is the one row with no action and a disabled button, so it
    // can't be interrupted from here. Idle and failed differ only in the failure text, checked
    // below, and both offer the download from the start.
    const Case cases[] = {
        {GameDataPhase::idle(),
         0.0f,
         false,
         "DOWNLOAD",
         {},
         false,
         true,
         CardIcon::Download,
         GameDataClick::Download,
         0},
        {GameDataPhase::failed("boom"),
         0.3f,
         false,
         "DOWNLOAD",
         {},
         false,
         true,
         CardIcon::Download,
         GameDataClick::Download,
         0},
        {GameDataPhase::downloading(), 0.42f, true, "DOWNLOADING  42%", "PAUSE  \xE2\x80\xA2  42%", false,
         true, CardIcon::Pause, GameDataClick::Pause, 0.42f},
        {GameDataPhase::paused(), 0.42f, true, "PAUSED  42%", "RESUME DOWNLOAD", true, true,
         CardIcon::Download, GameDataClick::Resume, 0.42f},
        {GameDataPhase::extracting(),
         0.67f,
         true,
         "EXTRACTING  67%",
         {},
         false,
         false,
         CardIcon::Spinner,
         {},
         0.67f},
        {GameDataPhase::repairing(), 0.3f, true, "REPAIRING  30%", "STOP REPAIR", true, true,
         CardIcon::Spinner, GameDataClick::Pause, 0.3f},
        {GameDataPhase::ready(),
         0.0f,
         false,
         "START GAME",
         {},
         false,
         true,
         CardIcon::Play,
         LaunchClick::StartGame,
         0},
    };
    for (const Case& c : cases) {
        const MainCardModel v = main_card_model(job_in(c.phase, c.progress));
        SCOPED_TRACE(phase_name(c.phase.kind));
        EXPECT_EQ(v.hero, c.hero);
        EXPECT_EQ(v.label, c.label);
        EXPECT_EQ(v.hover_label, c.hover);
        EXPECT_EQ(v.gold, c.gold);
        EXPECT_EQ(v.enabled, c.enabled);
        EXPECT_EQ(v.icon, c.icon);
        EXPECT_EQ(v.action, c.action);
        if (c.hero) {
            EXPECT_FLOAT_EQ(v.progress, c.shown_progress);
            EXPECT_EQ(v.status_line, "42 / 4338 MB");
        }
        // No rebuild or refusal is passed in this loop, so a failure can only come from the
        // game-data phase itself.
        EXPECT_EQ(v.failure.has_value(), c.phase.is(GameDataPhaseKind::Failed));
    }
    EXPECT_EQ(main_card_model(job_in(GameDataPhase::failed("Part 2: timeout"), 0)).failure,
              "Part 2: timeout");
}

// The game data decides the button; a running rebuild takes it over, and a failed rebuild or a
// refused start says so above it, the refusal being the latest word.
TEST(MainCardModel, RebuildAndRefusalBesideTheGameData) {
    const std::string refusal = GAME_DATA_PAUSED_TEXT;
    // Carries the failure text that the failed row expects on the card; the phase alone would
    // leave it empty.
    const RebuildState failed{RebuildPhase::Failed, "Running", "Rebuild failed"};
    struct Case {
        const char* name;
        GameDataPhase game;
        RebuildPhase rebuild;
        // The refusal passed as the model's third argument, empty when no start was refused.
        std::optional<std::string> notice;
        std::string label;
        std::optional<std::string> failure;
    };
    // The rows fix an order of precedence for the line above the button. A refusal replaces
    // "Network error" from a failed download, while a running rebuild shows no failure at all even
    // though that download failed. The button's label follows the game data in every row except
    // the one with a running rebuild, so a finished rebuild over no data still reads DOWNLOAD.
    const Case cases[] = {
        {"rebuilt over installed data", GameDataPhase::ready(), RebuildPhase::Ready, {}, "START GAME", {}},
        {"rebuilt over no data", GameDataPhase::idle(), RebuildPhase::Ready, {}, "DOWNLOAD", {}},
        {"rebuild failed", GameDataPhase::ready(), RebuildPhase::Failed, {}, "START GAME", "Rebuild failed"},
        {"rebuild running over a failed download",
         GameDataPhase::failed("Network error"),
         RebuildPhase::Rebuilding,
         {},
         "REBUILDING APK...",
         {}},
        {"refused during a paused download", GameDataPhase::paused(), RebuildPhase::Idle, refusal,
         "PAUSED  42%", refusal},
        {"refusal over a failed download", GameDataPhase::failed("Network error"), RebuildPhase::Idle,
         refusal, "DOWNLOAD", refusal},
    };
    for (const Case& c : cases) {
        // The status is set for every row, but only a running rebuild is expected to show it.
        RebuildState rebuild{c.rebuild, "Running", {}};
        if (c.rebuild == RebuildPhase::Failed) rebuild = failed;
        const MainCardModel v = main_card_model(job_in(c.game, 0.42f), rebuild, c.notice);
        EXPECT_EQ(v.label, c.label) << c.name;
        EXPECT_EQ(v.failure, c.failure) << c.name;
        if (c.rebuild == RebuildPhase::Rebuilding) {
            // The rebuild takes the button: gold, half full, no click, its own status line.
            EXPECT_TRUE(v.hero && v.gold && !v.enabled && !v.action) << c.name;
            // The bar stands at a fixed half here, not at the 0.42 the game-data job carries, and
            // the status line is likewise the rebuild's and not the job's.
            EXPECT_FLOAT_EQ(v.progress, 0.5f);
            EXPECT_EQ(v.status_line, "Running");
        }
    }
}

TEST(MainCardModel, StartingWhileTheGameStarts) {
    // Both models use the same ready state and differ only in the last argument, so the spinner,
    // the label and the missing click come from that flag alone.
    const MainCardModel starting =
        main_card_model(job_in(GameDataPhase::ready(), 1.0f), {}, std::nullopt, true);
    EXPECT_EQ(starting.label, "STARTING\u2026");
    EXPECT_FALSE(starting.enabled);
    EXPECT_FALSE(starting.action) << "a second click does nothing";
    EXPECT_EQ(starting.icon, CardIcon::Spinner);
    const MainCardModel ready = main_card_model(job_in(GameDataPhase::ready(), 1.0f));
    EXPECT_EQ(ready.label, "START GAME");
    EXPECT_TRUE(ready.enabled);
}

TEST(MainCardModel, PercentRounding) {
    // Rounds to the nearest whole percent: 0.004 is 0.4 and gives 0, 0.006 is 0.6 and gives 1, and
    // 0.999 is 99.9 and gives 100 before the job is done. Negative input gives 0. NaN also gives 0
    // and needs handling before any conversion, since turning it into an int is undefined.
    const std::pair<float, int> cases[] = {{0.0f, 0},   {0.999f, 100}, {0.004f, 0}, {0.006f, 1},
                                           {0.42f, 42}, {1.0f, 100},   {-0.3f, 0},  {std::nanf(""), 0}};
    for (auto [progress, percent] : cases)
        EXPECT_EQ(progress_percent(progress), percent) << progress;
    EXPECT_EQ(main_card_model(job_in(GameDataPhase::downloading(), 0.999f)).label, "DOWNLOADING  100%");
    EXPECT_EQ(main_card_model(job_in(GameDataPhase::paused(), 0.0f)).label, "PAUSED  0%");
    // Parts whose sizes were never kept: no percent rather than a wrong one.
    GameDataState unknown = job_in(GameDataPhase::paused(), 0.01f, "35 MB downloaded");
    // With this cleared the label drops its percent; a progress of 0.01 would otherwise read 1%.
    unknown.total_known = false;
    EXPECT_EQ(main_card_model(unknown).label, "PAUSED");
}

TEST(ApkCardModel, UpdateVersionAndTexts) {
    const std::string installed = "1.9.62";
    struct Case {
        std::optional<std::string> feed;
        std::optional<std::string> update;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt}, {"1.9.62", std::nullopt},
        {"1.9.70", "1.9.70"},         {"1.9.50", "1.9.50"}, // an older build is announced too
        {"1.9.62 ", "1.9.62 "},                             // only an exact match counts as installed
    };
    // The release is built only when the row has a feed version, so the first row stands for
    // having no release at all and must announce nothing.
    for (const Case& c : cases) {
        std::optional<AndroidRelease> release;
        if (c.feed) release = AndroidRelease{*c.feed, 1, std::nullopt, std::nullopt};
        EXPECT_EQ(update_version(release, installed), c.update) << c.feed.value_or("(none)");
    }

    // The first argument is the kind of value update_version returns: empty selects the plain
    // card, which names the installed version, and a version selects the update card, which names
    // the new one and the site's domain.
    const ApkCardModel plain = apk_card_model(std::nullopt, installed, "orvel-port.example");
    EXPECT_FALSE(plain.update);
    EXPECT_EQ(plain.title, "SELECT / UPDATE APK   \xE2\x80\xBA");
    EXPECT_EQ(plain.subtitle, "Active Build: ORVEL:MIXAL v1.9.62");
    EXPECT_EQ(plain.note, "Local saves are safely preserved on update");

    const ApkCardModel update = apk_card_model("1.9.70", installed, "orvel-port.example");
    EXPECT_TRUE(update.update);
    EXPECT_EQ(update.title, "UPDATE AVAILABLE  v1.9.70  \xE2\x80\xBA");
    EXPECT_EQ(update.subtitle, "Requires new APK from orvel-port.example");
    EXPECT_EQ(update.note, "Click card to select APK & auto-rebuild");
}

// The argument is true when offline. Each text gives the present mode first and then what a click
// switches to, so swapping the two would mislead on both counts.
TEST(SideBarModel, NetTooltip) {
    EXPECT_STREQ(side_net_tooltip(false), "Online Sync Active (click for Offline)");
    EXPECT_STREQ(side_net_tooltip(true), "Offline Mode (click to enable Online)");
}

} // namespace
} // namespace launcher
