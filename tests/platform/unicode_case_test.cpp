// Case folding and upper-casing of UTF-8 text.
#include "platform/unicode_case.h"

#include <gtest/gtest.h>

namespace launcher::platform {
namespace {

TEST(UnicodeCase, AsciiAndStrayBytes) {
    EXPECT_EQ(fold_case("Crimson DAWN 07"), "crimson dawn 07");
    EXPECT_EQ(upper_case("week 07 raid"), "WEEK 07 RAID");
    // Bytes that are no UTF-8 stay as they are; the letters around them still change.
    EXPECT_EQ(fold_case("A\xFF"
                        "B\xC3"),
              "a\xFF"
              "b\xC3");
    EXPECT_EQ(upper_case("a\xFF"
                         "b\xC3"),
              "A\xFF"
              "B\xC3");
    EXPECT_EQ(fold_case(""), "");
}

TEST(UnicodeCase, EveryScript) {
    if (!unicode_case_tables()) GTEST_SKIP() << "built without the Unicode tables";
    struct Case {
        const char* text;
        const char* folded;
        const char* upper; // null: not checked
    };
    const Case cases[] = {
        {"Мира Blade", "мира blade", "МИРА BLADE"},
        {"élan", "élan", "ÉLAN"},
        {"E\u0301LAN", "élan", "E\u0301LAN"}, // decomposed: folded to the composed form
        {"Straße", "strasse", nullptr},       // its capital differs between Unicode versions
        {"Ωμέγα", "ωμέγα", "ΩΜΈΓΑ"},
        {"Élan \xFF Мира", "élan \xFF мира", "ÉLAN \xFF МИРА"}, // a stray byte among them
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fold_case(c.text), c.folded) << c.text;
        if (c.upper) {
            EXPECT_EQ(upper_case(c.text), c.upper) << c.text;
        }
    }
}

} // namespace
} // namespace launcher::platform
