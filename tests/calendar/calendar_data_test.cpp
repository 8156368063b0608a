// The schedule document and what the window derives from it: listed weeks, rail names, selection.
#include "calendar/calendar_data.h"
#include "platform/utf8.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace launcher {
namespace {

using ::testing::HasSubstr;

TEST(CalendarDocument, DefaultsNullsAndBothForms) {
    struct Case {
        const char* text;
        CalendarData expected;
    };
    // A missing "weeks" gives 50, and an unknown member such as "extra" is skipped. In the array
    // form position replaces the name: weeks, then banners, then events, so [20,[...],[...]] means
    // the same as the object with "weeks":20.
    const Case cases[] = {
        {R"({})", {50, {}, {}}},
        {R"({"weeks":12})", {12, {}, {}}},
        // No "week": week 0. A null or missing "featured" and no "art" are all accepted.
        {R"({"banners":[{"id":3,"kind":"character","featured":null},{"title":null,"art":null}],
             "events":[{"name":"Raid","extra":{"x":[1]}}]})",
         {50,
          {{3, "character", std::nullopt, 0, std::nullopt, std::nullopt, std::nullopt}, {}},
          {{0, "Raid", std::nullopt, 0}}}},
        // Records as arrays of their members, in order.
        {R"([20,[[9,"character","main",4,"Dawn",["[A] Mira","Tovan"],"dawn_01"]],[[5,"Gate","raid",4]]])",
         {20,
          {{9, "character", "main", 4, "Dawn", std::vector<std::string>{"[A] Mira", "Tovan"}, "dawn_01"}},
          {{5, "Gate", "raid", 4}}}},
    };
    for (const Case& c : cases) {
        auto data = read_calendar_data(c.text);
        ASSERT_TRUE(data) << c.text << ": " << data.error();
        EXPECT_EQ(*data, c.expected) << c.text;
    }
}

TEST(CalendarDocument, UnreadableDocuments) {
    struct Case {
        const char* text;
        const char* error_part;
    };
    // Null is accepted for "featured" but not for "weeks" or "banners". 4294967296 is one more
    // than an unsigned 32-bit number can hold. The array form takes three members, so a fourth is
    // an error and is not ignored.
    const Case cases[] = {
        {R"({"weeks":50,"weeks":51})", "duplicate field `weeks`"},
        {R"({"banners":[{"id":1,"id":2}]})", "duplicate field `id`"},
        {R"({"weeks":-1})", "`weeks`"},
        {R"({"weeks":4294967296})", "`weeks`"},
        {R"({"weeks":null})", "`weeks`"},
        {R"({"banners":[{"week":2.5}]})", "`week`"},
        {R"({"banners":[{"id":"7"}]})", "`id`"},
        {R"({"banners":[{"featured":["a",3]}]})", "string"},
        {R"({"banners":null})", "expected a sequence"},
        {R"({"events":[{"label":5}]})", "`label`"},
        {R"({"weeks":3} x)", "parse error"},
        {R"([1,[],[],4])", "invalid length"},
    };
    for (const Case& c : cases) {
        auto data = read_calendar_data(c.text);
        ASSERT_FALSE(data) << c.text;
        // Only a part of the message is compared, enough to show that it names the field or the
        // kind of error.
        EXPECT_THAT(data.error(), HasSubstr(c.error_part)) << c.text;
    }
}

// Shared by the search and rail tests, whose expected weeks depend on these records. Banner 2 has
// no title and the event of week 22 no name, so both get defaults; the blank title of banner 5
// does not, since "untitled" finds week 3 alone.
CalendarData schedule() {
    auto data = read_calendar_data(R"({"weeks":80,
        "banners":[
            {"id":1,"kind":"character","week":3,"title":"Crimson Dawn","featured":["[A] Mira","Tovan"]},
            {"id":2,"kind":"character","week":3,"featured":["[S] Elsa","Rovik "]},
            {"id":3,"kind":"weapon","week":4,"title":"Armory 7","featured":["Nayla"],"art":"7x"},
            {"id":4,"kind":"Character","week":5,"title":"Upper case kind"},
            {"id":5,"kind":"character","week":6,"title":"  ","featured":["Kestrel the Ninth-born Captain","Ilya"]},
            {"id":6,"kind":"character","week":8,"title":"Мира Blade","featured":["ÉLAN"]}],
        "events":[{"id":9,"name":"Gate of 77 Stars","label":"seven","week":21},{"week":22,"label":"Nayla"}]})");
    EXPECT_TRUE(data) << data.error();
    return *data;
}

TEST(CalendarSearch, ListedWeeks) {
    const CalendarData data = schedule();
    const CalendarIndex index(data);
    std::vector<std::uint32_t> sevens;
    for (std::uint32_t w : {7u, 17u, 27u, 37u, 47u, 57u, 67u})
        sevens.push_back(w);
    // Starts where the loop above stops: 67 is the last week with a 7 only in its units, and 77 is
    // added once, here.
    for (std::uint32_t w = 70; w <= 79; ++w)
        sevens.push_back(w);
    // Results are compared in order, so 21 goes in at index 2, between 17 and 27.
    sevens.insert(sevens.begin() + 2, 21); // "Gate of 77 Stars"
    struct Case {
        const char* query;
        std::vector<std::uint32_t> weeks;
    };
    // "w7" means exactly week 7, with case, outer spaces and leading zeros ignored. "week 7"
    // matches as text, so it also finds 70 to 79 but not 17, while a bare "7" matches a digit
    // anywhere in the number.
    const Case cases[] = {
        {"w7", {7}},
        {" W07 ", {7}},
        {"week 7", {7, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79}},
        {"7", sevens},
        {"crimson", {3}},  // a title
        {"untitled", {3}}, // a title's default
        {"elsa", {3}},     // a featured name, as stored
        {"[a]", {3}},
        {"gate of", {21}},  // an event name
        {"event", {22}},    // an event name's default
        {"nayla", {}},      // a weapon banner's name and an event label are not searched
        {"upper case", {}}, // "Character" is not "character"
        {"no such scout", {}},
        // Case in every script, composed or not.
        {"мира", {8}},
        {"МИРА BLADE", {8}},
        {"élan", {8}},
        {"E\u0301lan", {8}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(index.search(c.query), c.weeks) << c.query;
    // An empty query filters nothing: all 80 weeks are listed.
    EXPECT_EQ(index.search("").size(), 80u);
}

TEST(CalendarSearch, RailRowsCountOnlyCharacterBanners) {
    const CalendarData data = schedule();
    const CalendarIndex index(data);
    struct Case {
        std::uint32_t week;
        std::size_t scouts;
        std::size_t events;
        const char* names;
    };
    // Scouts counts banners, not names: week 3 has two banners with four names, and the fourth,
    // Rovik, is dropped without dots. An event does not change the rail text, so week 21 still
    // reads as a standard week.
    const Case cases[] = {
        {3, 2, 0, "Mira, Tovan, Elsa"}, // the first three, each after its last "]", trimmed
        {4, 0, 0, "Standard / Rerun"},  // only a weapon banner
        {6, 1, 0, "Kestrel the Ninth-born..."}, {21, 0, 1, "Standard / Rerun"},
        {40, 0, 0, "Standard / Rerun"},
    };
    for (const Case& c : cases) {
        const CalendarWeek& w = index.week(c.week);
        EXPECT_EQ(w.scouts.size(), c.scouts) << c.week;
        EXPECT_EQ(w.events.size(), c.events) << c.week;
        EXPECT_EQ(w.rail_names, c.names) << c.week;
    }
}

TEST(CalendarSearch, NamesTextCutCountsCharacters) {
    auto names = [](std::vector<std::string> featured) {
        CalendarBanner b;
        b.kind = "character";
        b.featured = std::move(featured);
        return rail_names({&b});
    };
    EXPECT_EQ(names({"123456789012345678901234"}), "123456789012345678901234");     // 24: kept
    // The joined text is 10 + 2 + 13 = 25 characters, over the limit of 24, so the first 22 are
    // kept and three dots follow.
    EXPECT_EQ(names({"1234567890", "1234567890123"}), "1234567890, 1234567890..."); // 25: cut
    // Five of these letters take two bytes in UTF-8, so the text is 29 bytes long; a limit counted
    // in bytes would cut it.
    EXPECT_EQ(names({"Élodie Ærin Øyvind Ñuñez"}), "Élodie Ærin Øyvind Ñuñez");     // 24 characters
    EXPECT_EQ(names({"Élodie Ærin Øyvind Ñuñez!"}), "Élodie Ærin Øyvind Ñuñ...");
    // "[A]" has nothing after its bracket, yet the empty name keeps its place in the list, hence
    // the leading comma.
    EXPECT_EQ(names({"[A]", "x]] Rovik"}), ", Rovik");
}

TEST(CalendarSearch, SelectionRules) {
    const std::vector<std::uint32_t> some = {3, 5, 8};
    struct Case {
        std::uint32_t chosen, banner_week;
        std::vector<std::uint32_t> listed;
        std::uint32_t shown;
    };
    // Zero stands for no choice or no banner week. A chosen week wins if it is listed; with no
    // choice the banner's week is tried the same way. Otherwise the first listed week is shown, so
    // 4 against {3, 5, 8} gives 3. With no choice and nothing listed, week 1 is shown.
    const Case cases[] = {
        {0, 0, {}, 1},   {0, 0, {1, 2}, 1}, {0, 5, some, 5}, {0, 4, some, 3},
        {8, 1, some, 8}, {4, 1, some, 3},   {4, 1, {}, 4}, // a query that lists nothing keeps the stage
    };
    for (const Case& c : cases)
        EXPECT_EQ(select_week(c.chosen, c.banner_week, c.listed), c.shown)
            << c.chosen << " " << c.banner_week;
}

TEST(CalendarSearch, HugeTimelinesListAtMostTheCap) {
    // The largest unsigned 32-bit value is a valid document; it is the index that limits the
    // count, not the reader.
    auto data = read_calendar_data(R"({"weeks":4294967295})");
    ASSERT_TRUE(data);
    const CalendarIndex index(*data);
    EXPECT_EQ(index.weeks(), MAX_LISTED_WEEKS);
    EXPECT_EQ(index.search("w9999"), std::vector<std::uint32_t>{9999});
}

TEST(Utf8Lossy, ReplacesEachIllFormedSequence) {
    struct Case {
        std::string in, out;
    };
    // U+FFFD, the replacement character, as its three UTF-8 bytes.
    const std::string R = "\xEF\xBF\xBD";
    // A sequence cut short is replaced as one unit: E2 80 before "x" gives one mark. Bytes that
    // cannot begin or continue a valid sequence get one each, so ED A0 80 gives three, because A0
    // may not follow ED.
    const Case cases[] = {
        {"plain ascii", "plain ascii"},
        {"Ré \xE2\x80\xA2 \xF0\x9F\x8E\xB2", "Ré \xE2\x80\xA2 \xF0\x9F\x8E\xB2"},
        {"a\xFF"
         "b",
         "a" + R + "b"},
        {"\xC3", R}, // cut short at the end
        {"\xE2\x80"
         "x",
         R + "x"},                           // cut short, then more text
        {"\xED\xA0\x80", R + R + R},         // a surrogate
        {"\xC0\xAF", R + R},                 // overlong
        {"\xF4\x90\x80\x80", R + R + R + R}, // above U+10FFFF
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::utf8_lossy(c.in), c.out) << c.in;
}

} // namespace
} // namespace launcher
