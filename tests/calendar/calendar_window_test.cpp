// The calendar window in the headless GUI, with the fake host as website and bridge server.
#include "support/calendar_fixture.h"
#include "support/fake_host.h"
#include "support/gui_harness.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <set>
#include <thread>

namespace launcher {
namespace {

using testing::FakeReply;
using testing::GuiHarness;
using ::testing::StartsWith;

constexpr const char* DOC_PATH = "/calendar/calendar-data.json";
constexpr const char* MOVE_PATH = "/mixal/calendar/move";
// Starting above zero keeps the first art texture's id from being null.
constexpr std::uintptr_t FIRST_ART_TEXTURE = 1000;

// The harness runs the whole app against the fake host. Tests act through control names, then read
// the feature's state, the host's list of requests and the texture ids in ImGui's draw data.
class CalendarWindowTest : public ::testing::Test {
  protected:
    testing::FakeHost host;
    std::set<ImTextureID> art_textures;
    // Declared last so that it is destroyed first, while the host and the art_textures set used by
    // its upload callback still exist.
    std::unique_ptr<GuiHarness> gui;

    CalendarWindowTest() {
        host.reply(DOC_PATH, testing::calendar_document(50, 7, 12));
        // The save's two weeks differ, so a test can see which of them the window opens at.
        host.reply("/mixal/calendar", R"({"access":{"week":5,"bannerWeek":4}})");
        // Pictures are registered for week 7 alone; the other weeks' art is not on the site and
        // fails until a test adds it.
        for (int i = 0; i < 12; ++i)
            host.reply("/calendar/art/art_7_" + std::to_string(i) + ".webp",
                       {200, testing::webp_image(), "image/webp"});
        gui = std::make_unique<GuiHarness>(nullptr, [this](AppContext& ctx) {
            ctx.endpoints = host.endpoints();
            ctx.upload_image = [this](const std::string&, const platform::RgbaImage& image) {
                ui_kit::Texture t;
                // The id is taken before the set grows, giving 1000, 1001 and so on. Nothing is
                // removed from the set, so ids are not used twice.
                t.id = reinterpret_cast<ImTextureID>(FIRST_ART_TEXTURE + art_textures.size());
                t.width = image.width;
                t.height = image.height;
                art_textures.insert(t.id);
                return std::optional<ui_kit::Texture>(t);
            };
            // Releasing does nothing, so the id of a dropped texture stays in art_textures and
            // would still be recognised if it were drawn.
            ctx.release_texture = [](ui_kit::Texture&) {};
        });
    }

    LauncherApp& app() { return gui->app(); }
    CalendarSyncState sync() const { return gui->app().feature<CalendarFeature>().record.snapshot(); }

    bool frames_until(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            gui->frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // One more frame after the condition holds, so that the controls and draw data checked
        // next already reflect it.
        gui->frame();
        return true;
    }

    // Opens the calendar from the top bar and waits for the sync to publish.
    void open() {
        // The top bar has to be drawn once before its button can be found and clicked.
        gui->frame();
        gui->click_control("top_cal");
        ASSERT_TRUE((app().overlay_open<CalendarFeature>()));
        // Both conditions are needed: on a second opening the data of the first is still there, so
        // only running() tells that the new sync has ended.
        ASSERT_TRUE(frames_until(
            [&] { return !app().feature<CalendarFeature>().slots.sync.running() && sync().data; }));
    }

    // Art textures the last frame drew.
    std::set<ImTextureID> drawn_art() const {
        std::set<ImTextureID> out;
        // The draw data is null until something has been rendered; the loop then does not run and
        // the set stays empty.
        const ImDrawData* dd = ImGui::GetDrawData();
        for (int i = 0; dd && i < dd->CmdListsCount; ++i) {
            for (const ImDrawCmd& cmd : dd->CmdLists[i]->CmdBuffer)
                if (art_textures.contains(cmd.TextureId)) out.insert(cmd.TextureId);
        }
        return out;
    }

    // The prefix is 14 characters long, so "/calendar/art/art_7_0.webp" gives "art_7_0.webp".
    // Being a set, it counts a repeated request once; tests that care about repeats use
    // requests_to.
    std::set<std::string> art_requests() const {
        std::set<std::string> out;
        for (const auto& r : host.requests())
            if (r.path.rfind("/calendar/art/", 0) == 0) out.insert(r.path.substr(14));
        return out;
    }
};

// Each opening fetches the document once, so the count is 2 after closing and opening again. The
// window closes by its button and by a click outside it.
TEST_F(CalendarWindowTest, OpeningSyncsOnceAndShowsTheSavesWeek) {
    open();
    EXPECT_EQ(sync().status, "TALIRON ARCHIVE READY  •  50 WEEKS  •  184 BANNERS  •  151 EVENTS");
    EXPECT_EQ(sync().banner_week, 4u);
    EXPECT_EQ(sync().week, 5u);
    EXPECT_EQ(app().feature<CalendarFeature>().window.week, 4u); // the save's banner week
    EXPECT_TRUE(gui->drew_control("cal_week_1"));
    EXPECT_FALSE(gui->drew_control("cal_jump_cta")); // the active week has a badge instead
    EXPECT_EQ(host.requests_to(DOC_PATH).size(), 1u);

    gui->click_control("cal_close");
    EXPECT_FALSE((app().overlay_open<CalendarFeature>()));
    open();
    gui->click_control("cal_out2"); // left of the window
    EXPECT_FALSE((app().overlay_open<CalendarFeature>()));
    EXPECT_EQ(host.requests_to(DOC_PATH).size(), 2u);
}

// The cases share one window and their order matters: the last one matches nothing and expects
// week 33, which the case before it selected.
TEST_F(CalendarWindowTest, SearchSelectsTheFirstListedWeek) {
    open();
    struct Case {
        const char* query;
        std::uint32_t week;
        bool rail_has_rows;
    };
    const Case cases[] = {
        {"W07", 7, true},      {"week 1", 1, true},
        {"week 12", 12, true}, {"Chronicle event 1 of week 33", 33, true},
        {"zzz", 33, false}, // nothing listed: the stage stays
    };
    for (const Case& c : cases) {
        // The query is set directly in the window's state instead of being typed, and the next
        // frames pick it up.
        app().feature<CalendarFeature>().window.search = c.query;
        gui->frames(2);
        EXPECT_EQ(app().feature<CalendarFeature>().window.week, c.week) << c.query;
        // With no match the rail does not draw even the selected week, though the stage still
        // stands on it.
        EXPECT_EQ(gui->drew_control("cal_week_" + std::to_string(c.week)), c.rail_has_rows) << c.query;
        EXPECT_TRUE(gui->drew_control("CLEAR")) << c.query;
    }
    gui->click_control("CLEAR");
    EXPECT_EQ(app().feature<CalendarFeature>().window.search, "");
    gui->frame();
    EXPECT_FALSE(gui->drew_control("CLEAR"));
    // Clearing the search brings the list back without moving the selection.
    EXPECT_EQ(app().feature<CalendarFeature>().window.week, 33u);
}

// The first jump moves one lane and gets a stalled, unreadable reply; the second moves both and
// gets a readable one.
TEST_F(CalendarWindowTest, JumpButtonRunsOneJumpForTheChosenLane) {
    FakeReply stalled{200, "not a snapshot"};
    stalled.stall = true;
    host.reply(MOVE_PATH, stalled);
    open();
    // Changed only after open(), whose sync had to read weeks 4 and 5. From here on the bridge
    // answers as a save whose banner has moved to 7.
    host.reply("/mixal/calendar", R"({"access":{"week":5,"bannerWeek":7}})"); // the save after the move
    gui->click_control("cal_week_7");
    EXPECT_EQ(app().feature<CalendarFeature>().window.week, 7u);
    gui->click_control("BANNER ONLY");
    EXPECT_FALSE(app().feature<CalendarFeature>().window.jump_both_lanes);
    gui->click_control("cal_jump_cta");
    EXPECT_TRUE(app().feature<CalendarFeature>().slots.jump.running());
    EXPECT_EQ(sync().status, "SYSTEM CALL :: SHIFTING BANNER TIMELINE TO WEEK 07...");
    // Once the request has arrived the jump is surely under way, so the second click falls inside
    // it.
    ASSERT_TRUE(host.wait_for_requests(MOVE_PATH, 1));
    gui->click_control("cal_jump_cta"); // "SHIFTING...": the click is ignored
    host.release_stalled();
    ASSERT_TRUE(frames_until([&] { return !app().feature<CalendarFeature>().slots.jump.running(); }));
    EXPECT_EQ(host.requests_to(MOVE_PATH).size(), 1u);
    EXPECT_EQ(host.requests_to(MOVE_PATH)[0].body, R"({"lane":"banner","week":7})");
    // An unreadable reply: the window shows what the save reports, and says the reply was unreadable.
    EXPECT_EQ(sync().banner_week, 7u);
    EXPECT_EQ(sync().week, 5u);
    EXPECT_EQ(sync().status, "TIME JUMP TO WEEK 07 SENT, BUT ITS REPLY WAS UNREADABLE  •  THE SAVE REPORTS "
                             "BANNER: W07 • EVENT: W05");
    EXPECT_FALSE(gui->drew_control("cal_jump_cta")); // week 7 is now the active one

    gui->click_control("BANNER + EVENT");
    gui->click_control("cal_week_9");
    // The reply gives no bannerWeek, so both weeks become 9.
    host.reply(MOVE_PATH, R"({"access":{"week":9}})");
    gui->click_control("cal_jump_cta");
    ASSERT_TRUE(frames_until([&] { return !app().feature<CalendarFeature>().slots.jump.running(); }));
    EXPECT_EQ(host.requests_to(MOVE_PATH).back().body, R"({"lane":"both","week":9})");
    EXPECT_EQ(sync().banner_week, 9u);
    EXPECT_EQ(sync().week, 9u);
}

// Art is asked for by the cards in view and not for the whole week, first at the top of the stage
// and then at its end.
TEST_F(CalendarWindowTest, VisibleCardsAskForTheirArtAndDrawIt) {
    open();
    // Week 4 (the active one) has art the site does not have: placeholders, nothing drawn.
    EXPECT_TRUE(frames_until([&] { return art_requests().size() >= 2; }));
    EXPECT_TRUE(drawn_art().empty());

    gui->click_control("cal_week_7");
    ASSERT_TRUE(frames_until([&] { return drawn_art().size() >= 3; }));
    std::set<std::string> week7;
    for (const std::string& r : art_requests())
        if (r.rfind("art_7_", 0) == 0) week7.insert(r);
    // Only the cards in view asked: the stage shows three or four of the twelve.
    EXPECT_GE(week7.size(), 3u);
    EXPECT_LE(week7.size(), 4u);
    EXPECT_FALSE(week7.contains("art_7_11.webp"));

    // Scrolled to its end, the stage's last cards ask too.
    const auto first = gui->control_rect("cal_jump_cta");
    ASSERT_TRUE(first);
    gui->move_mouse(first->cx(), first->y1 + 200);
    for (int i = 0; i < 10; ++i) {
        // ImGui clears the wheel value at the end of a frame, so it is set again before each one.
        // Negative values scroll down.
        ImGui::GetIO().MouseWheel = -10;
        gui->frame();
    }
    ASSERT_TRUE(
        frames_until([&] { return app().feature<CalendarFeature>().art.textures.contains("art_7_11"); }));
    // The first card's texture is still kept, or at() would throw, but it has been scrolled out
    // and so is not drawn.
    EXPECT_TRUE(drawn_art().contains(app().feature<CalendarFeature>().art.textures.at("art_7_11").id));
    EXPECT_FALSE(drawn_art().contains(app().feature<CalendarFeature>().art.textures.at("art_7_0").id));
}

TEST_F(CalendarWindowTest, ArtThatFailedIsAskedForAgainOnTheNextOpening) {
    const std::string missing = "/calendar/art/art_4_0.webp"; // week 4's art is not on the site
    open();
    ASSERT_TRUE(
        frames_until([&] { return app().feature<CalendarFeature>().art.failed.contains("art_4_0"); }));
    // Twenty frames with the failed card in view would show a request repeated per frame.
    gui->frames(20);
    EXPECT_EQ(host.requests_to(missing).size(), 1u); // not frame by frame

    // The picture is put on the site before the window is opened again, because that opening is
    // what clears the failure and starts the second request.
    host.reply(missing, {200, testing::webp_image(), "image/webp"});
    gui->click_control("cal_close");
    open();
    ASSERT_TRUE(
        frames_until([&] { return app().feature<CalendarFeature>().art.textures.contains("art_4_0"); }));
    EXPECT_EQ(host.requests_to(missing).size(), 2u);
}

} // namespace
} // namespace launcher
