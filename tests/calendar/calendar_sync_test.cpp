// The calendar sync and time-jump jobs against the shared fake host, which stands in for both the
// website and the bridge server.
#include "calendar/calendar_sync.h"
#include "core/install_paths.h"
#include "support/fake_host.h"
#include "support/game_data_fixture.h"
#include "support/state_recorder.h"
#include "support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace launcher {
namespace {

using testing::FakeReply;
using ::testing::StartsWith;

constexpr const char* DOC_PATH = "/calendar/calendar-data.json";
constexpr const char* BRIDGE_PATH = "/mixal/calendar";
constexpr const char* MOVE_PATH = "/mixal/calendar/move";

// The two documents differ in their week count, so 30 in a published state means the cache and 40
// the web copy.
const std::string CACHED = R"({"weeks":30,"banners":[{"id":1,"kind":"character","week":2}]})";
// The uneven space and the final newline would be lost if the cache were written from parsed data,
// so a byte comparison shows that the reply itself was stored.
const std::string SERVED = "{\"weeks\":40, \"events\":[{\"name\":\"Gate\",\"week\":3}]}\n";

// Jobs publish into the record inside rec, which also keeps the states seen along the way. sync()
// runs the job on the test's own thread and needs no waiting; tests that go through a slot run it
// in the background and must wait for running() to end.
class CalendarJobTest : public ::testing::Test {
  protected:
    testing::TempDir root;
    testing::FakeHost host;
    testing::StateRecorder<CalendarSyncState> rec;
    // Built from the host's endpoints, so host has to be declared before it.
    CalendarJobOptions options = calendar_job_options(host.endpoints());

    // A slot made here works on the fixture's record, so whatever its job publishes can be read
    // through rec.
    CalendarSlot slot() { return CalendarSlot(rec.record, rec.repaint()); }
    std::filesystem::path cache() const { return calendar_cache_path(root.path()); }

    CalendarSyncState sync() {
        run_calendar_sync(root.path(), "", rec.task(), options);
        return rec.record.snapshot();
    }
    // The bridge answers `path` with `reply`; without one it is neither listening nor startable
    // (no Java runtime in the install root). The save starts at banner week 3, event week 4.
    void set_up_bridge(const std::string& path, const std::optional<FakeReply>& reply) {
        // Rebuilt on each call, because an earlier call without a reply has changed the ports in
        // it.
        options = calendar_job_options(host.endpoints());
        if (reply) {
            host.reply(path, *reply);
        } else {
            // The bridge's port is held in two places and both have to change, or part of the job
            // would still reach the fake host.
            options.bridge.port = options.endpoints.bridge_port = 9;
        }
        // Two different starting weeks let a case tell weeks left alone from weeks that were set,
        // and banner from event.
        auto s = rec.record.lock();
        s->banner_week = 3;
        s->week = 4;
    }
};

// A web copy replaces the cache only when the request succeeds, the size is within 10 MiB and the
// document can be read. Otherwise the cached schedule is published and its file left as it was.
TEST_F(CalendarJobTest, CacheAndWebCopy) {
    // Padding with spaces keeps the JSON valid, so only the size can decide. 10 << 20 is
    // 10,485,760 and big is one byte longer; the "exactly" case drops that byte again.
    const std::string big = SERVED + std::string((10u << 20) - SERVED.size() + 1, ' ');
    struct Case {
        const char* name;
        std::optional<std::string> cache;
        FakeReply web;
        std::optional<std::string> cache_after; // empty: no file
        std::optional<std::uint32_t> weeks;     // of the published data; empty: none
    };
    // The unreadable reply names the key "weeks" twice and is refused for it. The failed request
    // carries a good document, which shows that the status is looked at and not just the body.
    const Case cases[] = {
        {"first run", std::nullopt, {200, SERVED}, SERVED, 40},
        {"invalid cache replaced", std::string("{\"weeks\":"), {200, SERVED}, SERVED, 40},
        {"good cache rewritten", CACHED, {200, SERVED}, SERVED, 40},
        {"unreadable reply", CACHED, {200, "{\"weeks\":40,\"weeks\":41}"}, CACHED, 30},
        {"failed request", CACHED, {500, SERVED}, CACHED, 30},
        {"reply over 10 MiB", CACHED, {200, big}, CACHED, 30},
        {"10 MiB exactly", CACHED, {200, big.substr(0, big.size() - 1)}, big.substr(0, big.size() - 1), 40},
        {"nothing at all", std::nullopt, {404, ""}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no cache file and a fresh record, so nothing from the case before
        // can pass for its result.
        std::filesystem::remove_all(root.path() / "build");
        *rec.record.lock() = CalendarSyncState{};
        if (c.cache) testing::write_file(cache(), *c.cache);
        host.reply(DOC_PATH, c.web);
        const CalendarSyncState s = sync();
        if (c.cache_after) {
            EXPECT_TRUE(testing::read_file(cache()) == *c.cache_after); // byte for byte
        } else {
            EXPECT_FALSE(std::filesystem::exists(cache()));
        }
        if (c.weeks) {
            ASSERT_TRUE(s.data);
            EXPECT_EQ(s.data->weeks, *c.weeks);
            // The status is compared with the text made from the published data, so the two cannot
            // disagree.
            EXPECT_EQ(s.status, calendar_ready_text(*s.data));
        } else {
            EXPECT_FALSE(s.data);
            EXPECT_EQ(s.status, "Unable to load calendar-data.json — check internet connection.");
        }
        // No temporary file may stay beside the cache, whether the case wrote a new copy or
        // refused one.
        EXPECT_FALSE(std::filesystem::exists(cache().string() + ".tmp"));
    }
}

// Exactly two states are published: the cached schedule while the request is under way, then the
// final one, in which the new schedule, the ready line and the save's weeks arrive together.
TEST_F(CalendarJobTest, CachedScheduleShowsFirstThenTheReadyLine) {
    testing::write_file(cache(), CACHED);
    host.reply(DOC_PATH, SERVED);
    host.reply(BRIDGE_PATH, R"({"access":{"week":7}})");
    const CalendarSyncState last = sync();
    const auto seen = rec.seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].status, "Loaded local cache • Syncing with 127.0.0.1...");
    EXPECT_EQ(seen[0].data->weeks, 30u);
    // The counts come from the served document: 40 weeks, no banners, one event.
    EXPECT_EQ(last.status, "TALIRON ARCHIVE READY  •  40 WEEKS  •  0 BANNERS  •  1 EVENTS");
    EXPECT_EQ(last.week, 7u);
}

// The byte FF cannot occur in UTF-8 and becomes U+FFFD, stored as EF BF BD. Here the cache holds
// the repaired text and not the bytes served, so reading it later gives the same schedule.
TEST_F(CalendarJobTest, ReplacedInvalidUtf8IsWhatTheCacheHolds) {
    host.reply(DOC_PATH, "{\"events\":[{\"name\":\"Gate \xFF\"}]}");
    const CalendarSyncState s = sync();
    ASSERT_TRUE(s.data);
    EXPECT_EQ(s.data->events.at(0).name, "Gate \xEF\xBF\xBD");
    EXPECT_EQ(testing::read_file(cache()), "{\"events\":[{\"name\":\"Gate \xEF\xBF\xBD\"}]}");
}

TEST_F(CalendarJobTest, SaveWeeksFromTheBridge) {
    struct Case {
        std::optional<std::string> reply; // empty: the bridge is down
        std::uint32_t banner_week, week;
    };
    // A missing bannerWeek follows week, and an empty access object puts both weeks at 1. A null
    // or absent access, a week given as text and a bridge that is down all leave the starting 3
    // and 4 alone.
    const Case cases[] = {
        {R"({"access":{"week":7}})", 7, 7},
        {R"({"access":{"week":7,"bannerWeek":5}})", 5, 7},
        {R"({"access":{}})", 1, 1},
        {R"({"access":null})", 3, 4},
        {R"({})", 3, 4},
        {R"({"access":{"week":"7"}})", 3, 4},
        {std::nullopt, 3, 4},
    };
    host.reply(DOC_PATH, SERVED);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply.value_or("bridge down"));
        // This also puts the weeks back to 3 and 4, so a case that changes nothing is not judged
        // by the one before.
        set_up_bridge(BRIDGE_PATH,
                      c.reply ? std::optional<FakeReply>(FakeReply{200, *c.reply}) : std::nullopt);
        const CalendarSyncState s = sync();
        EXPECT_EQ(s.banner_week, c.banner_week);
        EXPECT_EQ(s.week, c.week);
        // Trouble with the save's weeks does not spoil the schedule: the ready line appears in
        // each case.
        EXPECT_THAT(s.status, StartsWith("TALIRON ARCHIVE READY"));
    }
}

TEST_F(CalendarJobTest, OneSyncAtATime) {
    // The stalled reply holds the first sync open, so the second start surely falls inside it.
    FakeReply stalled{200, SERVED};
    stalled.stall = true;
    host.reply(DOC_PATH, stalled);
    host.reply(BRIDGE_PATH, R"({"access":{"week":2}})");
    CalendarSlot sync_slot = slot();
    EXPECT_TRUE(start_calendar_sync(sync_slot, root.path(), "", options));
    // The request has to reach the host first; then the job is known to be waiting on its reply.
    ASSERT_TRUE(host.wait_for_requests(DOC_PATH, 1));
    EXPECT_FALSE(start_calendar_sync(sync_slot, root.path(), "", options));
    host.release_stalled();
    ASSERT_TRUE(testing::eventually([&] { return !sync_slot.running(); }));
    EXPECT_TRUE(sync_slot.snapshot().data);
    EXPECT_EQ(host.requests_to(DOC_PATH).size(), 1u);
    // Once it has ended, the next opening syncs again.
    EXPECT_TRUE(start_calendar_sync(sync_slot, root.path(), "", options));
    ASSERT_TRUE(host.wait_for_requests(DOC_PATH, 2));
    // The job must have ended before the slot and the host go out of scope.
    ASSERT_TRUE(testing::eventually([&] { return !sync_slot.running(); }));
}

// Each case runs one jump to week 12 against the same host and record. It checks the line shown at
// once, the final line, the weeks left in the record and what was sent to the bridge.
TEST_F(CalendarJobTest, TimeJumps) {
    // Shared by the expected texts and, further down, the mark by which the loop knows that the
    // save had to be asked.
    const std::string unreadable = "TIME JUMP TO WEEK 12 SENT, BUT ITS REPLY WAS UNREADABLE  •  ";
    struct Case {
        const char* name;
        CalendarLane lane;
        std::optional<FakeReply> reply; // empty: the bridge is down
        std::uint32_t banner_week, week;
        std::string status;
        FakeReply save = {404, ""}; // the save's weeks, asked for after an unreadable reply
    };
    // In the first unreadable case the save reports weeks 12 and 7 for a jump of both lanes to 12,
    // so the result must come from the save and not from the week asked for. Weeks below 10 are
    // shown with a leading zero, as in W07.
    const Case cases[] = {
        {"both, readable", CalendarLane::Both, FakeReply{200, R"({"access":{"week":12,"bannerWeek":11}})"},
         11, 12, "TIMELINE SHIFTED TO WEEK 12!  (BANNER: W11 • EVENT: W12)  —  START GAME TO PULL!"},
        {"both, unreadable: what the save reports", CalendarLane::Both, FakeReply{200, "ok"}, 12, 7,
         unreadable + "THE SAVE REPORTS BANNER: W12 • EVENT: W07",
         FakeReply{200, R"({"access":{"week":7,"bannerWeek":12}})"}},
        {"banner only, unreadable, the save did not move", CalendarLane::Banner, FakeReply{200, "ok"}, 3, 4,
         unreadable + "THE SAVE REPORTS BANNER: W03 • EVENT: W04",
         FakeReply{200, R"({"access":{"week":4,"bannerWeek":3}})"}},
        {"unreadable, and the save's weeks cannot be read either", CalendarLane::Both, FakeReply{200, "ok"},
         3, 4, unreadable + "THE SAVE'S WEEKS COULD NOT BE READ: PRESS SYNC"},
        {"null access", CalendarLane::Both, FakeReply{200, R"({"access":null})"}, 3, 4,
         "TIMELINE SHIFTED TO WEEK 12!  (BANNER: W03 • EVENT: W04)  —  START GAME TO PULL!"},
        {"failed request", CalendarLane::Both, FakeReply{500, ""}, 3, 4,
         "Time jump failed: " + host.base_url() + MOVE_PATH + ": status code 500"},
        {"bridge down", CalendarLane::Both, std::nullopt, 3, 4, "Error: MixalBridgeServer could not start."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_up_bridge(MOVE_PATH, c.reply);
        host.reply(BRIDGE_PATH, c.save);
        // The host keeps its requests from one case to the next, so each case compares with the
        // counts taken before its jump.
        const std::size_t posts = host.requests_to(MOVE_PATH).size();
        const std::size_t asked = host.requests_to(BRIDGE_PATH).size();
        CalendarSlot jump = slot();
        ASSERT_TRUE(start_time_jump(jump, root.path(), "", options, c.lane, 12));
        // Read without waiting, so the first line must be published by the time start_time_jump
        // returns.
        EXPECT_EQ(rec.seen().at(0).status, c.lane == CalendarLane::Both
                                               ? "SYSTEM CALL :: SHIFTING BOTH TIMELINE TO WEEK 12..."
                                               : "SYSTEM CALL :: SHIFTING BANNER TIMELINE TO WEEK 12...");
        ASSERT_TRUE(rec.wait_for([&](const CalendarSyncState& s) { return s.status == c.status; }))
            << rec.record.snapshot().status;
        // The final status can be seen before the job has ended, so the slot is waited for
        // separately.
        ASSERT_TRUE(testing::eventually([&] { return !jump.running(); }));
        const CalendarSyncState s = rec.record.snapshot();
        EXPECT_EQ(s.banner_week, c.banner_week);
        EXPECT_EQ(s.week, c.week);
        if (c.reply) {
            const auto sent = host.requests_to(MOVE_PATH);
            ASSERT_EQ(sent.size(), posts + 1);
            EXPECT_EQ(sent.back().body, c.lane == CalendarLane::Both ? R"({"lane":"both","week":12})"
                                                                     : R"({"lane":"banner","week":12})");
            EXPECT_EQ(sent.back().content_type, "application/json");
            // An unreadable reply leads to one more request, for the save's weeks. A readable
            // reply or a failed request leads to none.
            const bool asks_the_save = c.status.starts_with(unreadable);
            EXPECT_EQ(host.requests_to(BRIDGE_PATH).size(), asked + (asks_the_save ? 1 : 0));
        }
        // A new recorder over the same record starts with no seen states, so at(0) in the next
        // case is that jump's first line.
        rec = testing::StateRecorder<CalendarSyncState>(rec.record);
    }
}

TEST_F(CalendarJobTest, OneJumpAtATime) {
    FakeReply stalled{200, R"({"access":{"week":9}})"};
    stalled.stall = true;
    host.reply(MOVE_PATH, stalled);
    CalendarSlot jump = slot();
    ASSERT_TRUE(start_time_jump(jump, root.path(), "", options, CalendarLane::Both, 9));
    ASSERT_TRUE(host.wait_for_requests(MOVE_PATH, 1));
    // Refused even though it names another lane and week. The status checked next is still that of
    // the first jump, so the refused start wrote nothing over it.
    EXPECT_FALSE(start_time_jump(jump, root.path(), "", options, CalendarLane::Banner, 5));
    EXPECT_EQ(rec.record.snapshot().status, "SYSTEM CALL :: SHIFTING BOTH TIMELINE TO WEEK 09...");
    host.release_stalled();
    ASSERT_TRUE(testing::eventually([&] { return !jump.running(); }));
    EXPECT_EQ(host.requests_to(MOVE_PATH).size(), 1u);
    EXPECT_EQ(rec.record.snapshot().week, 9u);
}

} // namespace
} // namespace launcher
