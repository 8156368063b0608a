/*
 * Checks strict JSON parsing and the reading of records field by field, mostly through one small
 * Sample type. read_sample parses the text, binds the fields by name and returns an error from
 * either stage as the same kind of Result, so a single table can cover both syntax and field
 * errors. The last test calls read_json_value directly for the limits of the integer types.
 */
#include "platform/json_record.h"

#include <gtest/gtest.h>

namespace launcher {
namespace {

// The fields cover required, optional and defaulted reading. flag starts as true so that a default
// left in place differs from a plain false.
struct Sample {
    std::string name;
    std::uint32_t count = 0;
    std::optional<std::string> note;
    bool flag = true;
};

Result<Sample> read_sample(std::string_view text) {
    auto doc = parse_json_strict(text);
    if (!doc) return fail<Sample>(doc.error());
    Sample s;
    // The names stand in the order of the array form: in ["a",3,"n",false] the 3 is count.
    JsonRecord r(*doc, {"name", "count", "note", "flag"});
    r.required("name", s.name).required("count", s.count).optional("note", s.note).defaulted("flag", s.flag);
    // The reads are chained with no check between them, so s may be used only after this one
    // check.
    if (!r.ok()) return fail<Sample>(r.error());
    return s;
}

TEST(JsonRecord, ReadsObjectAndArrayFormsAlike) {
    // The object also carries an unknown key, which is ignored.
    for (const char* text :
         {R"({"name":"a","count":3,"note":"n","flag":false,"extra":[1,{"x":2}]})", R"(["a",3,"n",false])"}) {
        auto s = read_sample(text);
        ASSERT_TRUE(s.ok()) << text << ": " << s.error();
        EXPECT_EQ(s->name, "a");
        EXPECT_EQ(s->count, 3u);
        EXPECT_EQ(s->note, "n");
        EXPECT_FALSE(s->flag);
    }
}

TEST(JsonRecord, AbsentAndNullOptionalsReadAsEmptyAndDefaultsStay) {
    for (const char* text : {R"({"name":"a","count":1})", R"({"name":"a","count":1,"note":null})",
                             R"(["a",1])", R"(["a",1,null])"}) {
        auto s = read_sample(text);
        ASSERT_TRUE(s.ok()) << text << ": " << s.error();
        EXPECT_FALSE(s->note.has_value()) << text;
        EXPECT_TRUE(s->flag) << text;
    }
}

TEST(JsonRecord, RejectionsNameTheProblem) {
    using namespace std::string_view_literals;
    struct Case {
        // A string_view with the sv suffix keeps embedded NULs; built from a bare literal, it
        // would end at the first one.
        std::string_view text;
        const char* error_part;
    };
    // Duplicates are found at any depth, even inside a value of the wrong type. 4294967296 is
    // 2^32, one more than u32 holds. A defaulted field may be absent but not null, and five
    // elements are too many for four fields.
    const Case cases[] = {
        {R"({"name":"a"})", "missing field `count`"},
        {R"({"name":"a","count":1,"count":2})", "duplicate field `count`"},
        {R"({"name":"a","count":{"x":1,"x":2}})", "duplicate field `x`"},
        {R"({"name":"a","count":1} x)", "parse error"},
        {R"({"name":"a","count":1}{})", "parse error"},
        {R"({"name":5,"count":1})", "invalid type for `name`: expected a string"},
        {R"({"name":"a","count":1.5})", "invalid type for `count`: expected u32"},
        {R"({"name":"a","count":-1})", "invalid type for `count`: expected u32"},
        {R"({"name":"a","count":4294967296})", "invalid type for `count`: expected u32"},
        {R"({"name":"a","count":1,"flag":null})", "invalid type for `flag`: expected a boolean"},
        {R"(["a",1,null,true,5])", "invalid length 5"},
        {R"("text")", "invalid type"},
        {"\xEF\xBB\xBF{\"name\":\"a\",\"count\":1}", "byte-order mark"},
        {"{\"name\":\"\xFF\",\"count\":1}", "parse error"},
        // The parser itself would stop at a NUL and take what came before as the whole document.
        {"{\"name\":\"a\",\"count\":1}\0<html>"sv, "NUL byte"},
        {"{\"name\":\"a\",\"count\":1}\0\0\0"sv, "NUL byte"},
        {"{\"name\":\"a\0\",\"count\":1}"sv, "NUL byte"},
        {R"({"name":"a","count":1,"":1,"":2})", "duplicate field ``"},
        {R"({"name":"a","count":{"":[],"x":0,"":{}}})", "duplicate field ``"},
    };
    for (const Case& c : cases) {
        auto s = read_sample(c.text);
        ASSERT_FALSE(s.ok()) << c.text;
        EXPECT_NE(s.error().find(c.error_part), std::string::npos) << c.text << " gave: " << s.error();
    }
}

TEST(JsonRecord, AnEscapedNulAndOneEmptyKeyAreValid) {
    auto s = read_sample(R"({"name":"a\u0000b","count":1,"":{"":0}})");
    ASSERT_TRUE(s.ok()) << s.error();
    EXPECT_EQ(s->name, std::string("a\0b", 3));
}

TEST(JsonRecord, IntegerWidthsAndSigns) {
    Json big = Json::parse("18446744073709551615");
    std::uint64_t u64 = 0;
    // read_json_value returns nothing on success and the expected type's name on failure, so
    // EXPECT_FALSE here means the value was read.
    EXPECT_FALSE(read_json_value(big, u64));
    EXPECT_EQ(u64, 18446744073709551615ULL);
    std::int32_t i32 = 0;
    EXPECT_FALSE(read_json_value(Json::parse("-2147483648"), i32));
    EXPECT_EQ(i32, -2147483648);
    // 2147483648 is 2^31, one past the largest i32.
    EXPECT_EQ(read_json_value(Json::parse("2147483648"), i32), std::optional<std::string_view>("i32"));
    // 1e3 is a whole number but is written as a floating-point one, so it is refused.
    EXPECT_EQ(read_json_value(Json::parse("1e3"), u64), std::optional<std::string_view>("u64"));
}

} // namespace
} // namespace launcher
