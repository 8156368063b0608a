/*
 * Tests how release notes become the lines of the patch notes panel. patch_note_lines cuts the raw
 * text into trimmed, non-empty lines, and patch_notes_model picks what to show from an optional
 * release and an optional error, adding bullets and length limits.
 */
#include "updates/patch_notes.h"

#include "core/text.h"

#include <gtest/gtest.h>

namespace launcher {
namespace {

using Lines = std::vector<std::string>;

TEST(PatchNoteLines, SplitsTrimsAndDropsEmptyLines) {
    struct Case {
        const char* notes;
        Lines lines;
    };
    // Only the line feed splits; a carriage return at a line's end goes with the trimming, while
    // one inside a line stays. Trimming also covers the no-break and ideographic spaces, given
    // here as UTF-8 bytes.
    const Case cases[] = {
        {"a\r\n\r\nb", {"a", "b"}},
        {"a\n\nb\n", {"a", "b"}},
        {"  - Fixed crash \t\r\n\t  New banner\r\n", {"- Fixed crash", "New banner"}},
        {"one\rline", {"one\rline"}},
        {"\xC2\xA0wide space\xE3\x80\x80", {"wide space"}},
        {"", {}},
        {" \r\n \n\t", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(patch_note_lines(c.notes), c.lines) << c.notes;
}

TEST(PatchNotesModel, ShowsTheThreeStates) {
    auto fetching = patch_notes_model(std::nullopt, std::nullopt);
    EXPECT_EQ(fetching.kind, PatchNotesModel::Kind::Fetching);
    EXPECT_EQ(fetching.message, "Fetching live patch notes...");

    auto offline = patch_notes_model(std::nullopt, std::string("Offline: could not connect"));
    EXPECT_EQ(offline.kind, PatchNotesModel::Kind::Error);
    EXPECT_EQ(offline.message, "Offline: could not connect");

    auto notes = patch_notes_model(AndroidRelease{"1.9.63", 1, "a\r\n\r\nb\r\n", {}}, std::nullopt);
    EXPECT_EQ(notes.kind, PatchNotesModel::Kind::Notes);
    EXPECT_EQ(notes.bullets, (Lines{"\u2022  a", "\u2022  b"}));

    // Absent notes get a placeholder bullet, whereas the blank notes below count as given and
    // leave the list empty.
    auto none = patch_notes_model(AndroidRelease{"1.9.63", 1, std::nullopt, {}}, std::nullopt);
    EXPECT_EQ(none.bullets, (Lines{"\u2022  No patch notes available."}));

    auto blank = patch_notes_model(AndroidRelease{"1.9.63", 1, " \n ", {}}, std::nullopt);
    EXPECT_EQ(blank.kind, PatchNotesModel::Kind::Notes);
    EXPECT_TRUE(blank.bullets.empty());
}

// One feed line or error text of any length is shown cut, never whole.
TEST(PatchNotesModel, LongLinesAndErrorsAreCut) {
    const std::string long_line(17000, 'x');
    auto notes = patch_notes_model(AndroidRelease{"1.9.63", 1, "short\n" + long_line, {}}, std::nullopt);
    ASSERT_EQ(notes.bullets.size(), 2u);
    EXPECT_EQ(notes.bullets[0], "\u2022  short");
    EXPECT_EQ(notes.bullets[1], "\u2022  " + std::string(MAX_DRAWN_LINE, 'x') + "\u2026");

    auto error = patch_notes_model(std::nullopt, "JSON error: " + long_line);
    // The prefix takes 12 characters of the limit, so MAX_NOTES_ERROR - 12 of the x remain. The
    // ellipsis comes on top of the limit.
    EXPECT_EQ(error.message, "JSON error: " + std::string(MAX_NOTES_ERROR - 12, 'x') + "\u2026");
}

} // namespace
} // namespace launcher
