/*
 * Pins how the text of latest.json becomes a release record and how that record leads to an update
 * version. parse_latest_json gets whole documents in object and array form, and its result is
 * checked as a value or by a part of its error text. update_version is then checked with releases
 * made by hand, so no server or shared state is involved.
 */
#include "updates/release_feed.h"

#include "updates/apk_card_model.h"

#include <gtest/gtest.h>

namespace launcher {
namespace {

TEST(ReleaseFeedRecord, ReadsObjectAndArrayFormsAndIgnoresUnknownKeys) {
    // In the array form the position names the field: version, versionCode, notes, url. Both forms
    // can be mixed, as in the last text, where an object holds an array. The \n is inside a raw
    // string, so it reaches the parser as a JSON escape and only there becomes the line break
    // expected below.
    const char* texts[] = {
        R"({"android":{"version":"1.9.63","versionCode":1963,"notes":"a\nb","url":"https://x/y.apk"}})",
        R"({"windows":{"version":"0.1"},"android":{"version":"1.9.63","versionCode":1963,"notes":"a\nb",
            "url":"https://x/y.apk","size":12},"schema":2})",
        R"([["1.9.63",1963,"a\nb","https://x/y.apk"]])",
        R"({"android":["1.9.63",1963,"a\nb","https://x/y.apk"]})",
    };
    for (const char* text : texts) {
        auto feed = parse_latest_json(text);
        ASSERT_TRUE(feed.ok()) << text << ": " << feed.error();
        EXPECT_EQ(feed->android, (AndroidRelease{"1.9.63", 1963, "a\nb", "https://x/y.apk"})) << text;
    }
}

TEST(ReleaseFeedRecord, OptionalMembersMayBeAbsentOrNull) {
    // A missing member, a null and an array that ends early all leave the optional empty. A
    // versionCode of 0 is a valid number, not a sign that it is absent.
    for (const char* text : {R"({"android":{"version":"2","versionCode":0}})",
                             R"({"android":{"version":"2","versionCode":0,"notes":null,"url":null}})",
                             R"({"android":["2",0]})"}) {
        auto feed = parse_latest_json(text);
        ASSERT_TRUE(feed.ok()) << text << ": " << feed.error();
        EXPECT_FALSE(feed->android.notes) << text;
        EXPECT_FALSE(feed->android.url) << text;
    }
}

TEST(ReleaseFeedRecord, RejectionsNameTheProblem) {
    struct Case {
        const char* text;
        const char* error_part;
    };
    // A negative or fractional versionCode is refused as a wrong type, not rounded or wrapped, and
    // a repeated field is an error rather than the last one winning.
    const Case cases[] = {
        {R"({"android":{"version":"1.9.63"}})", "missing field `versionCode`"},
        {R"({"android":{"versionCode":3}})", "missing field `version`"},
        {R"({"latest":{"version":"1","versionCode":3}})", "missing field `android`"},
        {R"({"android":{"version":"1","versionCode":-3}})", "invalid type for `versionCode`"},
        {R"({"android":{"version":"1","versionCode":3.5}})", "invalid type for `versionCode`"},
        {R"({"android":{"version":1,"versionCode":3}})", "invalid type for `version`"},
        {R"({"android":{"version":"1","versionCode":3,"notes":["a"]}})", "invalid type for `notes`"},
        {R"({"android":{"version":"1","version":"2","versionCode":3}})", "duplicate field `version`"},
        {R"({"android":{"version":"1","versionCode":3},"android":{"version":"1","versionCode":3}})",
         "duplicate field `android`"},
        {R"({"android":{"version":"1","versionCode":3}} trailing)", ""},
        {"<html>Not here</html>", ""},
    };
    for (const Case& c : cases) {
        auto feed = parse_latest_json(c.text);
        ASSERT_FALSE(feed.ok()) << c.text;
        EXPECT_FALSE(feed.error().empty()) << c.text;
        EXPECT_NE(feed.error().find(c.error_part), std::string::npos) << c.text << " gave: " << feed.error();
    }
}

TEST(UpdateVersion, AnyTextDifferenceIsAnUpdate) {
    // The versionCode is 7 for every release made here, so the results can differ only by the
    // version text.
    const auto release = [](const char* v) {
        return std::optional<AndroidRelease>(AndroidRelease{v, 7, {}, {}});
    };
    EXPECT_EQ(update_version(std::nullopt, "1.9.62"), std::nullopt);
    EXPECT_EQ(update_version(release("1.9.62"), "1.9.62"), std::nullopt);
    EXPECT_EQ(update_version(release("1.9.63"), "1.9.62"), "1.9.63");
    EXPECT_EQ(update_version(release("1.9.61"), "1.9.62"), "1.9.61");
    // Nothing is trimmed: one trailing space makes a different text, and the result keeps it.
    EXPECT_EQ(update_version(release("1.9.62 "), "1.9.62"), "1.9.62 ");
}

} // namespace
} // namespace launcher
