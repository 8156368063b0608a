// The gift-code window in the headless GUI, against the bridge stand-in.
#include "codes/codes_window.h"
#include "support/fake_host.h"
#include "support/gui_harness.h"

#include <gtest/gtest.h>

#include <future>

#include <thread>

namespace launcher {
namespace {

using testing::FakeBridge;
using testing::FakeReply;
using testing::GuiHarness;

// Keys under which the fake bridge files its replies and counts the requests it gets.
constexpr const char* PRESETS = "/mixal/codes/presets";
constexpr const char* GENERATE = "/mixal/codes/generate";
constexpr const char* REDEEM = "/mixal/codes/redeem";

// The digit 7 is placed with care for the search test: presets 7 and 70 have it in the id alone,
// 42 has it in the label alone, and 3 and 101 lack it. Presets 3 and 7 share a category.
constexpr const char* CATALOGUE = R"({"presets":[
    {"id":3,"label":"3,000 Cubes","category":"Diamond Cubes","amount":3000},
    {"id":7,"label":"10,000 Cubes","category":"Diamond Cubes","amount":10000},
    {"id":101,"label":"Beta Thanks","category":"Mixal Points","amount":1500},
    {"id":42,"label":"Blade of the 7th Wind","category":"Weapons","amount":1},
    {"id":70,"label":"Ring of Dawn","category":"Rings","amount":1}]})";

// The control name a list row is drawn under: 7 gives "codes_preset_7".
std::string preset_row(std::int32_t id) {
    return "codes_preset_" + std::to_string(id);
}

class CodesWindowTest : public ::testing::Test {
  protected:
    FakeBridge bridge;
    // Must stay declared after bridge. Members are built in declaration order and destroyed in
    // reverse, so the bridge whose endpoints the callback reads outlives the GUI.
    GuiHarness gui{{}, [this](AppContext& ctx) { ctx.endpoints = bridge.endpoints(); }};
    LauncherApp& app = gui.app();

    // Gives the tests a catalogue that answers at once. A test that needs a stalled reply replaces
    // it before calling open().
    CodesWindowTest() { bridge.reply(PRESETS, CATALOGUE); }

    void open() {
        gui.frame();
        gui.click_control("top_codes");
        ASSERT_TRUE((app.overlay_open<CodesFeature>()));
        gui.frame();
    }
    // Waits on the record (the jobs run on their own threads), then draws a frame of the result.
    bool wait_until(const std::function<bool(const CodeCatalogState&)>& pred) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!pred(app.feature<CodesFeature>().catalog.snapshot())) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        gui.frames(2);
        return true;
    }
    bool wait_loaded() {
        return wait_until([this](const CodeCatalogState& s) {
            return !app.feature<CodesFeature>().slots.presets.running() && !s.presets.empty();
        });
    }
    bool wait_idle() {
        return wait_until(
            [this](const CodeCatalogState&) { return !app.feature<CodesFeature>().slots.request.running(); });
    }
    CodesFrame shown() {
        return codes_frame(app.feature<CodesFeature>().window, app.feature<CodesFeature>().catalog.snapshot(),
                           codes_busy(app.feature<CodesFeature>().slots));
    }
};

TEST_F(CodesWindowTest, LoadingThenPresetSevenSelected) {
    FakeReply held{200, CATALOGUE};
    held.stall = true;
    bridge.reply(PRESETS, held);
    open();
    ASSERT_TRUE(bridge.wait_for_requests(PRESETS, 1));
    gui.frame();
    EXPECT_STREQ(shown().list_note, "Loading presets...");
    EXPECT_STREQ(shown().panel_note, "Select an item from the list.");
    EXPECT_FALSE(gui.drew_control("code_redeem_cta"));
    EXPECT_EQ(app.feature<CodesFeature>().catalog.snapshot().status,
              "Connecting to local MixalBridgeServer...");

    bridge.release_stalled();
    ASSERT_TRUE(wait_loaded());
    EXPECT_EQ(app.feature<CodesFeature>().catalog.snapshot().status,
              "TALIRON GENERATOR READY  •  5 OFFICIAL PRESETS LOADED");
    // Preset 7 is in the shown category, so it stays selected although 3 comes first.
    EXPECT_EQ(app.feature<CodesFeature>().window.selected_preset_id, 7);
    EXPECT_TRUE(gui.drew_control(preset_row(3)));
    EXPECT_TRUE(gui.drew_control(preset_row(7)));
    EXPECT_FALSE(gui.drew_control(preset_row(101)));
    EXPECT_TRUE(gui.drew_control("code_redeem_cta"));

    // Another category: its first preset becomes the selection; a click picks another.
    gui.click_control("codes_cat_5"); // Weapons
    gui.frame();
    EXPECT_EQ(app.feature<CodesFeature>().window.category, "Weapons");
    EXPECT_EQ(app.feature<CodesFeature>().window.selected_preset_id, 42);
    gui.click_control("codes_cat_0");
    gui.click_control(preset_row(3));
    EXPECT_EQ(app.feature<CodesFeature>().window.selected_preset_id, 3);
}

TEST_F(CodesWindowTest, SearchSpansCategoriesAndANoMatchKeepsTheSelection) {
    open();
    ASSERT_TRUE(wait_loaded());
    app.feature<CodesFeature>().window.search = "7";
    gui.frame();
    for (std::int32_t id : {7, 42, 70})
        EXPECT_TRUE(gui.drew_control(preset_row(id))) << id;
    EXPECT_FALSE(gui.drew_control(preset_row(3)));

    app.feature<CodesFeature>().window.search = "zzz";
    gui.frame();
    EXPECT_STREQ(shown().list_note, "No items match search.");
    EXPECT_EQ(app.feature<CodesFeature>().window.selected_preset_id, 7);
    EXPECT_TRUE(gui.drew_control("code_redeem_cta"));

    app.feature<CodesFeature>().window.search.clear();
    gui.frame();
    EXPECT_TRUE(gui.drew_control(preset_row(3)));
    EXPECT_FALSE(gui.drew_control(preset_row(42)));
}

TEST_F(CodesWindowTest, ButtonsAndQuickGrantsSendTheirRequests) {
    bridge.reply(REDEEM, R"({"ok":true,"codes":["MXL-1"]})");
    bridge.reply(GENERATE, R"({"ok":true,"codes":["MXL-1","MXL-2","MXL-3"]})");
    open();
    ASSERT_TRUE(wait_loaded());
    struct Case {
        std::vector<std::string> controls;
        const char* path;
        const char* body;
        std::string status;
    };
    const Case cases[] = {
        {{"x3", "code_redeem_cta"},
         REDEEM,
         R"({"presetId":7,"count":3})",
         "SENT!  10,000 Cubes x3  redeemed to your save (1 code(s)) — check Gift Box in-game!"},
        {{"x10", "GENERATE MXL-CODE ONLY"},
         GENERATE,
         R"({"presetId":7,"count":10})",
         "GENERATED 3 VALID MXL-CODE(S) FOR  10,000 Cubes  — click COPY to redeem manually!"},
        {{"code_quick0"},
         REDEEM,
         R"({"presetId":7,"count":1})",
         "SENT!  10,000 Cubes x1  redeemed to your save (1 code(s)) — check Gift Box in-game!"},
        {{"code_quick1"},
         REDEEM,
         R"({"presetId":101,"count":1})",
         "SENT!  Beta Thanks x1  redeemed to your save (1 code(s)) — check Gift Box in-game!"},
        {{"code_quick2"},
         REDEEM,
         R"({"presetId":4,"count":1})",
         "SENT!  50 Skip Tickets x1  redeemed to your save (1 code(s)) — check Gift Box in-game!"},
    };
    for (const Case& c : cases) {
        const std::size_t before = bridge.requests_to(c.path).size();
        for (const std::string& control : c.controls)
            gui.click_control(control);
        ASSERT_TRUE(bridge.wait_for_requests(c.path, before + 1)) << c.controls.back();
        ASSERT_TRUE(wait_idle());
        EXPECT_EQ(bridge.requests_to(c.path).back().body, c.body) << c.controls.back();
        EXPECT_EQ(app.feature<CodesFeature>().catalog.snapshot().status, c.status);
    }
}

TEST_F(CodesWindowTest, WhileARequestRunsTheRequestControlsDoNothing) {
    open();
    ASSERT_TRUE(wait_loaded());
    std::promise<void> release; // a request that runs until the end of the test
    ASSERT_TRUE(app.feature<CodesFeature>().slots.request.try_start(
        [held = release.get_future().share()] { held.wait(); }));
    gui.frame();
    for (const char* control :
         {"code_quick0", "code_quick1", "code_quick2", "code_redeem_cta", "GENERATE MXL-CODE ONLY"}) {
        EXPECT_TRUE(gui.click_control(control).empty()) << control;
    }
    // The grants and the send button do not even offer the hand meanwhile.
    for (const char* control : {"code_quick1", "code_redeem_cta"}) {
        gui.click_control(control);
        EXPECT_NE(gui.cursor(), ImGuiMouseCursor_Hand) << control;
    }
    EXPECT_TRUE(bridge.requests_to(REDEEM).empty());
    EXPECT_TRUE(bridge.requests_to(GENERATE).empty());
    // The batch quantity is no request: it still changes.
    gui.click_control("x5");
    EXPECT_EQ(app.feature<CodesFeature>().window.quantity, 5u);
    release.set_value();
    EXPECT_TRUE(wait_idle());
}

TEST_F(CodesWindowTest, CopyPutsTheCodesOnTheClipboardOnePerLine) {
    open();
    ASSERT_TRUE(wait_loaded());
    EXPECT_FALSE(gui.drew_control("COPY CODE(S)")); // nothing to copy yet
    app.feature<CodesFeature>().catalog.lock()->generated =
        make_code_batch({"MXL-AAAA", "MXL-BBBB", "MXL-CCCC"});
    gui.frame();
    gui.click_control("COPY CODE(S)");
    EXPECT_EQ(gui.window_calls().clipboard, std::vector<std::string>{"MXL-AAAA\nMXL-BBBB\nMXL-CCCC"});
}

// A reply may hold one enormous code or a huge number of them: the plate draws what shows, and
// COPY still copies every code whole.
TEST_F(CodesWindowTest, ThePlateDrawsOnlyWhatShows) {
    open();
    ASSERT_TRUE(wait_loaded());
    std::vector<std::string> many(700000, "MXL-ABCDE-FGHIJ-KLMNO-PQRST");
    for (const auto& codes : {std::vector<std::string>{std::string(20000, 'C')}, many}) {
        app.feature<CodesFeature>().catalog.lock()->generated = make_code_batch(codes);
        gui.frames(2);
        EXPECT_LT(gui.largest_draw_list(), 20000) << codes.size() << " code(s)";
    }
    gui.click_control("COPY CODE(S)");
    ASSERT_EQ(gui.window_calls().clipboard.size(), 1u);
    EXPECT_EQ(gui.window_calls().clipboard[0].size(), many.size() * 28 - 1);
}

TEST_F(CodesWindowTest, ClosingAndOneSyncPerOpening) {
    FakeReply held{200, CATALOGUE};
    held.stall = true;
    bridge.reply(PRESETS, held);
    // Opened, closed and opened again while the first sync still runs: one sync.
    open();
    gui.click_control("codes_close");
    EXPECT_FALSE((app.overlay_open<CodesFeature>()));
    open();
    bridge.release_stalled();
    ASSERT_TRUE(wait_loaded());
    EXPECT_EQ(bridge.requests_to(PRESETS).size(), 1u);

    // The main window under the overlay takes no clicks (here its action button).
    EXPECT_TRUE(gui.click(995, 586).empty());

    bridge.reply(PRESETS, CATALOGUE);
    std::size_t openings = 1;
    for (const char* closer :
         {"code_out0", "code_out1", "code_out2", "code_out3", "codes_close", "top_codes"}) {
        if (std::string_view(closer) == "top_codes") {
            const auto button = gui.control_rect(closer); // its part above the window's frame
            ASSERT_TRUE(button);
            gui.click(button->cx(), button->y0 + 4);
        } else {
            gui.click_control(closer);
        }
        EXPECT_FALSE((app.overlay_open<CodesFeature>())) << closer;
        open();
        ++openings;
        ASSERT_TRUE(bridge.wait_for_requests(PRESETS, openings)) << closer;
        ASSERT_TRUE(wait_loaded());
    }
}

} // namespace
} // namespace launcher
