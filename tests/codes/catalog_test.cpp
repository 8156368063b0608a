// The gift-code catalogue: the filter, the two jobs against the bridge stand-in, and their guards.
#include "codes/catalog.h"
#include "core/text.h"
#include "support/fake_host.h"
#include "support/game_data_fixture.h"
#include "support/state_recorder.h"
#include "support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

namespace launcher {
namespace {

using testing::FakeBridge;
using testing::FakeReply;
using ::testing::StartsWith;
using testing::StateRecorder;

constexpr const char* PRESETS = "/mixal/codes/presets";
constexpr const char* GENERATE = "/mixal/codes/generate";
constexpr const char* REDEEM = "/mixal/codes/redeem";

// Recognisable earlier data: a job that fails must leave it as it is, and the tests compare
// against it after each error.
const std::vector<CodePreset> OLD_CATALOGUE = {{1, "Old", "Rings", 1, 0}};
const std::vector<std::string> OLD_CODES = {"MXL-OLD"};

// The digit 7 occurs in two ids (7 and 70), a label (7th) and a category (Outfits 17), which the
// search cases use. The first two entries are also the expected result of a successful sync, so
// changing them affects both tests.
std::vector<CodePreset> sample_presets() {
    return {
        {3, "3,000 Cubes", "Diamond Cubes", 3000, 11},
        {7, "10,000 Cubes", "Diamond Cubes", 10000, 0},
        {101, "Beta Thanks", "Mixal Points", 1500, 0},
        {42, "Blade of the 7th Wind", "Weapons", 1, 0},
        {70, "Ring of Dawn", "Rings", 1, 0},
        {55, "Hidden Cape", "Outfits 17", 1, 0}, // in no category
        {88, "Мира Blade", "Weapons", 1, 0},
    };
}

std::vector<std::int32_t> ids(const std::vector<const CodePreset*>& list) {
    std::vector<std::int32_t> out;
    for (const CodePreset* p : list)
        out.push_back(p->id);
    return out;
}

TEST(FilterPresets, CategoryOrSearchAcrossEveryCategory) {
    // The filter returns pointers, not copies, so the presets are kept in a variable that outlives
    // the results.
    const auto presets = sample_presets();
    struct Case {
        const char* category;
        const char* search;
        std::vector<std::int32_t> expected;
    };
    // With an empty search the category alone decides, and Armor has no presets. Any search text
    // sets the category aside, so CUBES finds 3 and 7 under Armor. Results keep the catalogue's
    // order, as 7, 42, 70, 55 shows, and letter case is ignored for Cyrillic too.
    const Case cases[] = {
        {"Diamond Cubes", "", {3, 7}},
        {"Armor", "", {}},
        // Id, label ("7th") and category ("Outfits 17") all match, whatever the category.
        {"Armor", "7", {7, 42, 70, 55}},
        {"Armor", "CUBES", {3, 7}},
        {"Armor", "mixal", {101}}, // by category
        {"Diamond Cubes", "no such thing", {}},
        {"Armor", "мира", {88}},
        {"Armor", "МИРА bl", {88}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ids(filter_presets(presets, c.category, c.search)), c.expected)
            << c.category << "/" << c.search;
}

TEST(ShortenLabel, CutsByCharactersNotBytes) {
    // Two limits are at work: a text of up to 38 characters stays whole, and a longer one is cut
    // to 36 plus three dots. So 38 letters come back unchanged, while 40 become 36 and the dots.
    const std::string forty(40, 'a'), thirty_eight(38, 'b');
    EXPECT_EQ(shorten(forty, 36, 38), std::string(36, 'a') + "...");
    EXPECT_EQ(shorten(thirty_eight, 36, 38), thirty_eight);
    // Each accented letter takes two bytes, so 39 of them are 78 bytes. Cutting at 36 bytes would
    // leave 18 letters; counting characters leaves 36.
    std::string accented;
    for (int i = 0; i < 39; ++i)
        accented += "é";
    std::string cut;
    for (int i = 0; i < 36; ++i)
        cut += "é";
    EXPECT_EQ(shorten(accented, 36, 38), cut + "...");
}

TEST(CutLine, LongTextsEndInAnEllipsisAfterTheLimitInCharacters) {
    EXPECT_EQ(cut_line("short"), "short");
    // A text exactly at the limit is returned unchanged; the ellipsis appears from one character
    // more.
    EXPECT_EQ(cut_line(std::string(MAX_DRAWN_LINE, 'a')), std::string(MAX_DRAWN_LINE, 'a'));
    EXPECT_EQ(cut_line(std::string(17000, 'a')), std::string(MAX_DRAWN_LINE, 'a') + "\u2026");
    std::string wide;
    for (int i = 0; i < 6; ++i)
        wide += "\u4e16"; // three bytes each: 18 bytes, 6 characters
    EXPECT_EQ(cut_line(wide, 6), wide) << "counted in characters, not bytes";
    // Four characters of three bytes each are the first 12 bytes.
    EXPECT_EQ(cut_line(wide, 4), wide.substr(0, 12) + "\u2026") << "never inside a character";
}

// A record with an earlier catalogue and codes, a recorder of what the jobs publish, and job
// inputs that reach the bridge stand-in (which listens, so no Java is started).
class CodeJobs : public ::testing::Test {
  protected:
    FakeBridge bridge;
    testing::TempDir root;
    StateRecorder<CodeCatalogState> rec;
    // Built from root and bridge, so it must stay declared after them.
    CodeJobInputs inputs = code_job_inputs(root.path(), "/apks/game.apk", bridge.endpoints());

    CodeJobs() {
        // Writes to the record directly instead of publishing, so this setup does not add to the
        // recorder's count. The lock ends with the constructor.
        auto s = rec.record.lock();
        s->presets = OLD_CATALOGUE;
        s->generated = make_code_batch(OLD_CODES);
    }
    CodeCatalogState state() const { return rec.record.snapshot(); }
};

TEST_F(CodeJobs, SyncOutcomes) {
    const std::string bad_status =
        "Bridge error: " + bridge.base_url() + "/mixal/codes/presets: status code 500";
    struct Case {
        FakeReply reply;
        std::string status; // a prefix for the parse error
        bool error;
        std::vector<CodePreset> presets;
    };
    // An empty list is a success and replaces the catalogue, while a parse error or a failed
    // request keeps the old one. A single preset without a category fails the whole reply. A
    // missing rewardId is accepted and read as 0, as for id 7.
    const Case cases[] = {
        {{200, R"({"presets":[]})"}, "TALIRON GENERATOR READY  •  0 OFFICIAL PRESETS LOADED", false, {}},
        {{200,
          R"({"presets":[{"id":3,"label":"3,000 Cubes","category":"Diamond Cubes","amount":3000,"rewardId":11},
                              {"id":7,"label":"10,000 Cubes","category":"Diamond Cubes","amount":10000}]})"},
         "TALIRON GENERATOR READY  •  2 OFFICIAL PRESETS LOADED",
         false,
         {sample_presets()[0], sample_presets()[1]}},
        {{200, R"({"presets":[{"id":7,"label":"No category"}]})"},
         "Preset parse error: ",
         true,
         OLD_CATALOGUE},
        {{500, "oops"}, bad_status, true, OLD_CATALOGUE},
    };
    for (const Case& c : cases) {
        bridge.reply(PRESETS, c.reply);
        // Needed for each case because the first one empties the catalogue. The lock is a
        // temporary that ends with this statement, so the job can take it on the next line.
        rec.record.lock()->presets = OLD_CATALOGUE;
        sync_presets(inputs, rec.task());
        const CodeCatalogState s = state();
        EXPECT_THAT(s.status, StartsWith(c.status));
        EXPECT_EQ(s.status_is_error, c.error) << s.status;
        EXPECT_EQ(s.presets, c.presets) << c.status;
        // A sync leaves the generated codes alone, whatever its outcome.
        EXPECT_EQ(*s.generated, OLD_CODES);
    }
    EXPECT_EQ(rec.count(), std::size(cases)); // one publish per run
}

TEST_F(CodeJobs, RequestOutcomesAndBodies) {
    const std::string bad_status =
        "Request failed: " + bridge.base_url() + "/mixal/codes/redeem: status code 404";
    const char* gen_error = "Generator returned an error. Ensure your save slot exists.";
    struct Case {
        bool redeem;
        FakeReply reply;
        std::string status;
        bool error;
        std::vector<std::string> generated;
    };
    // The ok field decides: true without codes is a success that replaces the old batch with an
    // empty one, while false or absent discards the codes in the reply. A body that is not JSON
    // gets the same message as a refusal, and a failed request gets its own. The code count comes
    // from the reply, not from the 3 requested; x3 in the redeem line is the requested count.
    const Case cases[] = {
        {false,
         {200, R"({"ok":true})"},
         "GENERATED 0 VALID MXL-CODE(S) FOR  10,000 Cubes  — click COPY to redeem manually!",
         false,
         {}},
        {false,
         {200, R"({"ok":true,"codes":["MXL-A","MXL-B"]})"},
         "GENERATED 2 VALID MXL-CODE(S) FOR  10,000 Cubes  — click COPY to redeem manually!",
         false,
         {"MXL-A", "MXL-B"}},
        {true,
         {200, R"({"ok":true,"codes":["MXL-C"]})"},
         "SENT!  10,000 Cubes x3  redeemed to your save (1 code(s)) — check Gift Box in-game!",
         false,
         {"MXL-C"}},
        {false, {200, R"({"ok":false,"codes":["A"]})"}, gen_error, true, OLD_CODES},
        {true, {200, R"({"codes":["A"]})"}, gen_error, true, OLD_CODES}, // "ok" absent is false
        {false, {200, "not json"}, gen_error, true, OLD_CODES},
        {true, {404, "gone"}, bad_status, true, OLD_CODES},
    };
    for (const Case& c : cases) {
        bridge.reply(c.redeem ? REDEEM : GENERATE, c.reply);
        // The earlier successes replaced the batch, so it is put back; the error cases must find
        // the old codes still there.
        rec.record.lock()->generated = make_code_batch(OLD_CODES);
        run_code_request(inputs, {7, "10,000 Cubes", 3, c.redeem}, rec.task());
        const CodeCatalogState s = state();
        EXPECT_EQ(s.status, c.status);
        EXPECT_EQ(s.status_is_error, c.error) << s.status;
        EXPECT_EQ(*s.generated, c.generated) << s.status;
        EXPECT_EQ(s.presets, OLD_CATALOGUE);

        const testing::FakeRequest sent = bridge.last();
        EXPECT_EQ(sent.method, "POST");
        EXPECT_EQ(sent.path, c.redeem ? REDEEM : GENERATE);
        // Both paths receive the same body. The label stays out of it and is used for the status
        // line, and the redeem flag shows only in the choice of path.
        EXPECT_EQ(sent.body, R"({"presetId":7,"count":3})");
        EXPECT_EQ(sent.content_type, "application/json");
    }
}

TEST_F(CodeJobs, BridgeThatNeverStarts) {
    Endpoints closed = bridge.endpoints();
    {
        FakeBridge gone; // its port is free again once it is torn down
        closed.bridge_port = static_cast<std::uint16_t>(gone.port());
    }
    // The install root has no Java runtime, so nothing can be started either.
    const CodeJobInputs dead = code_job_inputs(root.path(), "/apks/game.apk", closed);
    // The jobs are called directly rather than through a slot, so the state can be read as soon as
    // they return.
    sync_presets(dead, rec.task());
    CodeCatalogState s = state();
    EXPECT_EQ(s.status, "MixalBridgeServer could not start.");
    EXPECT_TRUE(s.status_is_error);
    EXPECT_EQ(s.presets, OLD_CATALOGUE);

    run_code_request(dead, {7, "10,000 Cubes", 1, true}, rec.task());
    s = state();
    EXPECT_EQ(s.status, "MixalBridgeServer could not start.");
    EXPECT_EQ(*s.generated, OLD_CODES);
    // The fixture's own bridge is still listening, so an empty log shows that the jobs kept to the
    // port they were given.
    EXPECT_TRUE(bridge.requests().empty());
}

TEST_F(CodeJobs, OneJobOfEachKindAtATime) {
    FakeReply held{200, R"({"presets":[]})"};
    held.stall = true;
    bridge.reply(PRESETS, held);
    FakeReply held_codes{200, R"({"ok":true,"codes":["X"]})"};
    held_codes.stall = true;
    bridge.reply(GENERATE, held_codes);

    // Both slots work on the same record, so the status line belongs to whichever job published
    // last.
    CodeSlots jobs = make_code_slots(rec.record, rec.repaint());
    EXPECT_TRUE(start_preset_sync(jobs.presets, inputs));
    // The reply is still held back, so this line has to come from the start itself.
    EXPECT_EQ(state().status, "Connecting to local MixalBridgeServer...");
    EXPECT_FALSE(start_preset_sync(jobs.presets, inputs));
    // A sync and a request may run side by side; a second request is refused.
    EXPECT_TRUE(start_code_request(jobs.request, inputs, {42, "Blade", 3, false}));
    EXPECT_EQ(state().status, "GENERATING  3  CODE(S) FOR  Blade...");
    EXPECT_FALSE(start_code_request(jobs.request, inputs, {7, "10,000 Cubes", 1, true}));
    // The refused request names another preset, so the unchanged text shows that it published
    // nothing.
    EXPECT_EQ(state().status, "GENERATING  3  CODE(S) FOR  Blade...");
    // Makes sure both replies are being held before they are released together.
    ASSERT_TRUE(bridge.wait_for_requests(PRESETS, 1));
    ASSERT_TRUE(bridge.wait_for_requests(GENERATE, 1));

    bridge.release_stalled();
    ASSERT_TRUE(testing::eventually([&] { return !jobs.presets.running() && !jobs.request.running(); }));
    EXPECT_EQ(bridge.requests_to(PRESETS).size(), 1u);
    EXPECT_EQ(bridge.requests_to(GENERATE).size(), 1u);
    EXPECT_TRUE(bridge.requests_to(REDEEM).empty());
    EXPECT_EQ(*state().generated, std::vector<std::string>{"X"});

    // Once a job has ended, its kind may run again.
    bridge.reply(PRESETS, R"({"presets":[{"id":9,"label":"Nine","category":"Rings"}]})");
    EXPECT_TRUE(start_preset_sync(jobs.presets, inputs));
    // Waits for the new catalogue rather than for the slot, as id 9 can come only from this second
    // reply.
    ASSERT_TRUE(
        rec.wait_for([](const CodeCatalogState& s) { return !s.presets.empty() && s.presets[0].id == 9; }));
    EXPECT_EQ(bridge.requests_to(PRESETS).size(), 2u);
}

// The window copies the record every frame; a reply still arriving must not hold its lock.
TEST_F(CodeJobs, SlowReplyLeavesTheRecordFree) {
    struct Case {
        const char* path;
        const char* body;
        std::function<void()> start;
        std::function<bool()> running;
        std::string done;
    };
    // The cases below capture jobs by reference, so it has to be declared before them and outlive
    // them.
    CodeSlots jobs = make_code_slots(rec.record, rec.repaint());
    const Case cases[] = {
        {PRESETS, R"({"presets":[]})", [&] { start_preset_sync(jobs.presets, inputs); },
         [&] { return jobs.presets.running(); }, "TALIRON GENERATOR READY  •  0 OFFICIAL PRESETS LOADED"},
        {GENERATE, R"({"ok":true,"codes":["MXL-SLOW"]})",
         [&] {
             start_code_request(jobs.request, inputs, {7, "10,000 Cubes", 1, false});
         },
         [&] { return jobs.request.running(); },
         "GENERATED 1 VALID MXL-CODE(S) FOR  10,000 Cubes  — click COPY to redeem manually!"},
    };
    for (const Case& c : cases) {
        // Headers at once, then the body in eight pieces 150 ms apart: at least 1.2 s of arriving.
        FakeReply slow{200, c.body};
        slow.body_pace = std::chrono::milliseconds(150);
        bridge.reply(c.path, slow);
        c.start();
        ASSERT_TRUE(bridge.wait_for_requests(c.path, 1));
        // The job takes the lock only once the whole body is in: the window's copy never finds it
        // held while the body trickles in.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
        while (std::chrono::steady_clock::now() < until) {
            {
                // A plain lock() would wait for the job and hide the contention. The inner braces
                // release the record before the sleep, so the test does not hold it itself between
                // checks.
                const auto copy = rec.record.try_lock();
                ASSERT_TRUE(copy) << c.path << ": the record is locked while the reply arrives";
                // Shows that the reply is still arriving; a free record would prove nothing once
                // the job had ended.
                ASSERT_TRUE(c.running()) << c.path;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // The rest of the body has to arrive first, and then the job takes the lock and publishes
        // its final line.
        ASSERT_TRUE(rec.wait_for([&](const CodeCatalogState& s) { return s.status == c.done; }))
            << state().status;
        EXPECT_TRUE(testing::eventually([&] { return !c.running(); }));
    }
}

} // namespace
} // namespace launcher
