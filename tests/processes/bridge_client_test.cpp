#include "calendar/save_weeks.h"
#include "codes/code_replies.h"
#include "processes/bridge_client.h"
#include "support/fake_host.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace launcher {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// The shared bridge stand-in, with the endpoints that reach it.
class BridgeClientTest : public ::testing::Test {
  protected:
    // Must stay above `endpoints`: members are initialised in declaration order, and the next
    // initialiser calls into `bridge`.
    testing::FakeBridge bridge;
    Endpoints endpoints = bridge.endpoints();

    void reply(const std::string& path, std::string body, int status = 200) {
        bridge.reply(path, std::move(body), status);
    }
    testing::FakeRequest last() const { return bridge.last(); }
};

TEST_F(BridgeClientTest, PresetsInObjectAndArrayForms) {
    // Three shapes in one list: an object with an extra field `x`, an object without `amount` and
    // `rewardId`, and an array read by position whose fifth value is absent. The extra field does
    // not disturb the result, and the absent numbers read as 0.
    reply("/mixal/codes/presets", R"({"presets":[
        {"id":7,"label":"1000 Diamond Cubes","category":"Diamond Cubes","amount":1000,"rewardId":900001,"x":1},
        {"id":-2,"label":"Ring","category":"Rings"},
        [12,"Mixal Points","Mixal Points",50]
    ],"version":3})");
    auto body = request_presets(endpoints);
    ASSERT_TRUE(body) << body.error();
    EXPECT_EQ(last().method, "GET");
    auto presets = read_preset_catalog_reply(*body);
    ASSERT_TRUE(presets) << presets.error();
    EXPECT_EQ(presets->presets,
              (std::vector<CodePreset>{{7, "1000 Diamond Cubes", "Diamond Cubes", 1000, 900001},
                                       {-2, "Ring", "Rings", 0, 0},
                                       {12, "Mixal Points", "Mixal Points", 50, 0}}));

    // The whole reply as an array of its one member.
    auto array_form = read_preset_catalog_reply(R"([[{"id":1,"label":"a","category":"b"}]])");
    ASSERT_TRUE(array_form) << array_form.error();
    ASSERT_EQ(array_form->presets.size(), 1u);
    EXPECT_EQ(array_form->presets[0].label, "a");

    // An empty list and an absent list both count as a successful read with no presets. A `null`
    // list does not, as the next test shows.
    for (const char* empty : {R"({"presets":[]})", "{}"}) {
        auto r = read_preset_catalog_reply(empty);
        ASSERT_TRUE(r) << empty << ": " << r.error();
        EXPECT_TRUE(r->presets.empty());
    }
}

TEST_F(BridgeClientTest, UnreadablePresetReplies) {
    struct Case {
        const char* text;
        const char* error_part;
    };
    // Each text must fail with an error that names the cause. 4294967296 is 2^32, one more than 32
    // bits can hold, so the id is refused instead of wrapping to 0. The last text has a stray
    // character after a complete object; its empty error part matches any message, so only the
    // failure itself is checked there.
    for (const Case& c : {
             Case{R"({"presets":[{"id":7,"label":"a"}]})", "category"},
             Case{R"({"presets":[{"id":7,"label":"a","category":null}]})", "category"},
             Case{R"({"presets":[{"id":4294967296,"label":"a","category":"b"}]})", "id"},
             Case{R"({"presets":null})", "sequence"},
             Case{R"({"presets":[],"presets":[]})", "duplicate field `presets`"},
             Case{R"({"presets":[]} x)", ""},
         }) {
        auto r = read_preset_catalog_reply(c.text);
        ASSERT_FALSE(r) << c.text;
        EXPECT_THAT(r.error(), HasSubstr(c.error_part)) << c.text;
    }
}

TEST_F(BridgeClientTest, GenerateAndRedeemPostTheirBodiesAsText) {
    reply("/mixal/codes/generate", R"({"ok":true,"codes":["MXL-AAAA","MXL-BBBB"]})");
    reply("/mixal/codes/redeem", R"({"ok":true})");

    auto gen = request_codes(endpoints, 7, 3, /*redeem=*/false);
    ASSERT_TRUE(gen) << gen.error();
    // A copy of the recorded request, so the four checks below look at the same one.
    auto sent = last();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.path, "/mixal/codes/generate");
    EXPECT_EQ(sent.body, R"({"presetId":7,"count":3})");
    EXPECT_EQ(sent.content_type, "application/json");
    auto codes = read_generated_codes_reply(*gen);
    ASSERT_TRUE(codes) << codes.error();
    EXPECT_TRUE(codes->ok);
    EXPECT_EQ(codes->codes, (std::vector<std::string>{"MXL-AAAA", "MXL-BBBB"}));

    // Both ends of the number ranges go out unchanged as decimal text. The smallest int is written
    // as a subtraction because 2147483648 does not fit an int, so negating that literal would give
    // a wider type.
    auto red = request_codes(endpoints, -2147483647 - 1, 4294967295u, /*redeem=*/true);
    ASSERT_TRUE(red) << red.error();
    EXPECT_EQ(last().path, "/mixal/codes/redeem");
    EXPECT_EQ(last().body, R"({"presetId":-2147483648,"count":4294967295})");
    auto delivered = read_generated_codes_reply(*red);
    ASSERT_TRUE(delivered) << delivered.error();
    EXPECT_TRUE(delivered->ok);
    // The redeem reply has no `codes` member, which reads as an empty list.
    EXPECT_TRUE(delivered->codes.empty());

    // A refusal is still a readable reply: the outer result holds a value and its `ok` is false.
    // An absent `ok` reads as false too, while a value of the wrong type makes the whole read
    // fail.
    auto refused = read_generated_codes_reply(R"({"ok":false,"codes":["A"]})");
    ASSERT_TRUE(refused);
    EXPECT_FALSE(refused->ok);
    EXPECT_FALSE(read_generated_codes_reply("{}")->ok);
    EXPECT_FALSE(read_generated_codes_reply(R"({"ok":"yes"})"));
    EXPECT_FALSE(read_generated_codes_reply(R"({"ok":true,"codes":[1]})"));
    // Control characters would cut the plate and the clipboard short or split a code.
    for (const char* damaged :
         {R"({"ok":true,"codes":["MXL-\u0000ABCD"]})", R"({"ok":true,"codes":["MXL-A\nMXL-B"]})",
          R"({"ok":true,"codes":["OK","MXL-\t"]})", R"({"ok":true,"codes":["MXL-\u007f"]})"})
        EXPECT_FALSE(read_generated_codes_reply(damaged)) << damaged;
    // Text beyond ASCII stays allowed, including the no-break space U+00A0, so the check on
    // control characters must not turn away everything above 0x7F.
    EXPECT_TRUE(read_generated_codes_reply(R"({"ok":true,"codes":["MXL-ÄÖ-\u00a0"]})"));
}

TEST_F(BridgeClientTest, ARedirectIsRefusedAndNothingReachesItsTarget) {
    testing::FakeHost elsewhere;
    // A reply that would read as a success, so a redirect that was followed would show up as a
    // redeem that worked.
    elsewhere.reply("/take", R"({"ok":true,"codes":["MXL-AWAY"]})");
    // 307 and 308 ask the client to repeat the same method and body at the new place, so following
    // them would send the redeem POST there. The other three are refused just the same, for the
    // POST and for the calendar request.
    for (int status : {301, 302, 303, 307, 308}) {
        testing::FakeReply away;
        away.status = status;
        away.location = elsewhere.base_url() + "/take";
        bridge.reply("/mixal/codes/redeem", away);
        bridge.reply("/mixal/calendar", away);

        auto redeem = request_codes(endpoints, 7, 1, /*redeem=*/true);
        ASSERT_FALSE(redeem) << status;
        EXPECT_THAT(redeem.error(), HasSubstr("refused a redirect to " + away.location));
        EXPECT_FALSE(request_bridge_calendar(endpoints)) << status;
    }
    EXPECT_TRUE(elsewhere.requests().empty()) << "a save-changing request was carried to another host";
}

TEST_F(BridgeClientTest, CalendarRepliesAndTheWeeksTheyGive) {
    struct Case {
        const char* text;
        // Empty when the reply carries no calendar access, which differs from access with its
        // fields left out.
        std::optional<SaveWeeks> weeks;
    };
    // An absent or null `week` counts as 1, and an absent `bannerWeek` takes the value of `week`.
    // So `{"week":7}` gives 7 and 7, `{}` gives 1 and 1, and a null week with banner 5 gives 1 and
    // 5. The last case is the same data as nested arrays, read by position.
    for (const Case& c : {
             Case{R"({"access":null})", std::nullopt},
             Case{R"({})", std::nullopt},
             Case{R"({"access":{}})", SaveWeeks{1, 1}},
             Case{R"({"access":{"week":7}})", SaveWeeks{7, 7}},
             Case{R"({"access":{"week":7,"bannerWeek":5}})", SaveWeeks{7, 5}},
             Case{R"({"access":{"week":null,"bannerWeek":5}})", SaveWeeks{1, 5}},
             Case{R"([[7,5]])", SaveWeeks{7, 5}},
         }) {
        reply("/mixal/calendar", c.text);
        auto body = request_bridge_calendar(endpoints);
        ASSERT_TRUE(body) << body.error();
        auto snap = read_save_calendar_reply(*body);
        ASSERT_TRUE(snap) << c.text << ": " << snap.error();
        EXPECT_EQ(weeks_after_calendar(*snap), c.weeks) << c.text;
    }
    EXPECT_FALSE(read_save_calendar_reply(R"({"access":{"week":-1}})"));
    EXPECT_FALSE(read_save_calendar_reply(R"({"access":7})"));
}

TEST_F(BridgeClientTest, MoveSendsTheQuotedLaneAndTheWeeksFollowTheReply) {
    reply("/mixal/calendar/move", R"({"access":{"week":9}})");
    auto body = request_calendar_move(endpoints, CalendarLane::Both, 12);
    ASSERT_TRUE(body) << body.error();
    EXPECT_EQ(last().path, "/mixal/calendar/move");
    EXPECT_EQ(last().body, R"({"lane":"both","week":12})");
    EXPECT_EQ(move_body(CalendarLane::Banner, 3), R"({"lane":"banner","week":3})");
    EXPECT_EQ(move_body(CalendarLane::Event, 0), R"({"lane":"event","week":0})");

    // Event week 4 and banner week 6, the state before each move to week 12.
    const SaveWeeks now{4, 6};
    struct Case {
        const char* reply;
        CalendarLane lane;
        SaveWeeks expected;
    };
    // An unreadable reply falls back on the request: 12 goes into the moved lane and the other
    // keeps its week. A readable reply decides both weeks whatever the lane, so week 9 alone gives
    // 9 and 9 even for an event move. Here an absent `week` keeps the current 4 instead of
    // becoming 1, so `{}` gives 4 and 4. Null access leaves both weeks as they were.
    for (const Case& c : {
             Case{"not json", CalendarLane::Banner, {4, 12}},
             Case{"", CalendarLane::Event, {12, 6}},
             Case{R"({"access":{"week":"x"}})", CalendarLane::Both, {12, 12}},
             Case{R"({"access":null})", CalendarLane::Both, {4, 6}},
             Case{R"({"access":{"week":9}})", CalendarLane::Event, {9, 9}},
             Case{R"({"access":{"bannerWeek":2}})", CalendarLane::Banner, {4, 2}},
             Case{R"({"access":{}})", CalendarLane::Banner, {4, 4}},
             Case{R"({"access":{"week":9,"bannerWeek":2}})", CalendarLane::Both, {9, 2}},
         }) {
        EXPECT_EQ(weeks_after_move(now, read_save_calendar_reply(c.reply), c.lane, 12), c.expected)
            << c.reply;
    }
}

TEST_F(BridgeClientTest, FailedRequestsCarryTheirText) {
    reply("/mixal/codes/presets", "oops", 500);
    auto r = request_presets(endpoints);
    ASSERT_FALSE(r);
    // The message is the full URL and the status; the body "oops" is not part of it.
    EXPECT_EQ(r.error(), bridge_base_url(endpoints) + "/mixal/codes/presets: status code 500");

    testing::FakeReply stalled;
    stalled.body = "{}";
    stalled.stall = true;
    bridge.reply("/mixal/calendar", stalled);
    BridgeTimeouts quick;
    // Only the calendar limit is shortened, so the stalled reply is given up after 200 ms.
    quick.calendar = std::chrono::milliseconds(200);
    auto slow = request_bridge_calendar(endpoints, quick);
    ASSERT_FALSE(slow);
    EXPECT_THAT(slow.error(), HasSubstr("timed out"));
}

TEST(BridgeClient, NoServerIsAFailedRequest) {
    Endpoints e;
    {
        // Borrows a port from a real server that is gone at the end of this block, so the request
        // meets a port where nobody listens.
        testing::LocalHttpServer gone;
        gone.start();
        e.bridge_port = static_cast<std::uint16_t>(gone.port());
    }
    auto r = request_bridge_calendar(e);
    ASSERT_FALSE(r);
    EXPECT_THAT(r.error(), StartsWith("Failed to connect"));
}

} // namespace
} // namespace launcher
