// Esc closes the top window as its close button does: a modal window (gift codes, calendar) before
// the settings beside it, the settings (saving) before the options menu. In a search box being
// typed in, a first Esc empties the box instead.
#include "calendar/calendar_window.h"
#include "codes/codes_window.h"
#include "core/config.h"
#include "support/gui_harness.h"

#include <gtest/gtest.h>

namespace launcher {
namespace {

using testing::GuiHarness;

// The windows Esc can close, as one value to compare after each press; a modal window counts as
// the overlay.
struct Open {
    bool overlay;
    bool settings;
    bool menu;
};

Open open_windows(GuiHarness& gui) {
    LauncherApp& app = gui.app();
    return {app.any_overlay_open(), app.feature<SettingsFeature>().open, app.main_window().menu_open};
}

bool operator==(const Open& a, const Open& b) {
    return a.overlay == b.overlay && a.settings == b.settings && a.menu == b.menu;
}

// The top-bar buttons stay live above a modal window: pressed near their top edge, inside the hole.
void click_top_edge(GuiHarness& gui, const char* control) {
    const auto r = gui.control_rect(control);
    ASSERT_TRUE(r) << control;
    gui.click(r->cx(), r->y0 + 4);
}

// Each case opens its windows in a fresh harness, then presses Esc once per expected state and
// compares after every press, so the length of after_each_esc sets how many presses are made.
TEST(Escape, ClosesTheTopWindowOnly) {
    struct Case {
        const char* name;
        std::function<void(GuiHarness&)> open;
        std::vector<Open> after_each_esc;
    };
    const bool none = false;
    const Case cases[] = {
        {"gift codes", [](GuiHarness& g) { g.click_control("top_codes"); }, {{none, false, false}}},
        {"calendar", [](GuiHarness& g) { g.click_control("top_cal"); }, {{none, false, false}}},
        {"settings", [](GuiHarness& g) { g.click_control("win_set"); }, {{none, false, false}}},
        {"menu", [](GuiHarness& g) { g.click_control("cta_menu"); }, {{none, false, false}}},
        {"settings beside the calendar",
         [](GuiHarness& g) {
             // The calendar must be up before the settings button is pressed above it. The first
             // Esc then closes only the calendar, {false, true, false}, and the second closes the
             // settings.
             g.click_control("top_cal");
             g.frame();
             click_top_edge(g, "win_set");
         },
         {{none, true, false}, {none, false, false}}},
        {"nothing open", [](GuiHarness&) {}, {{none, false, false}}},
    };
    for (const Case& c : cases) {
        GuiHarness gui;
        gui.frame();
        c.open(gui);
        gui.frame();
        for (const Open& expected : c.after_each_esc) {
            gui.press_key(ImGuiKey_Escape);
            EXPECT_TRUE(open_windows(gui) == expected) << c.name;
        }
    }
}

TEST(Escape, TheSettingsSaveAsOnTheirCloseButton) {
    GuiHarness gui;
    gui.frame();
    gui.click_control("win_set");
    gui.frame();
    gui.click_control("UNCAPPED");
    // Choosing the limit writes no file by itself; the save is left to the closing.
    ASSERT_FALSE(std::filesystem::exists(config_path(gui.root())));
    gui.press_key(ImGuiKey_Escape);
    EXPECT_FALSE(gui.app().feature<SettingsFeature>().open);
    // Read back from disk, not from the running app, so this checks what was saved; 0 is the
    // uncapped limit.
    EXPECT_EQ(load_config_file(gui.root()).config.fps_limit, 0u);
}

TEST(Escape, AFirstEscEmptiesTheSearchBeingTypedIn) {
    // The click points below are worked out from this size, so it has to match the window the
    // harness draws.
    const ui_kit::Rect screen{0, 0, 1152, 648};
    const ui_kit::Rect cal = calendar_window_rect(screen), codes = codes_window_rect(screen);
    // Each window's search box, where a player clicks into it.
    for (const auto& [open, at] : {std::pair{"top_cal", ImVec2(cal.x0 + 200, cal.y0 + 94)},
                                   std::pair{"top_codes", ImVec2(codes.x1 - 160, codes.y0 + 94)}}) {
        GuiHarness gui;
        gui.frame();
        gui.click_control(open);
        gui.frame();
        // A reference to the window's own string, so the later checks see each change to it. The
        // string_view makes the comparison one of text, not of pointers.
        const std::string& search = std::string_view(open) == "top_cal"
                                        ? gui.app().feature<CalendarFeature>().window.search
                                        : gui.app().feature<CodesFeature>().window.search;
        gui.click(at.x, at.y);
        ImGui::GetIO().AddInputCharactersUTF8("w12");
        gui.frame();
        // Shows that the click gave the box the keyboard; otherwise the checks for an empty search
        // would pass without testing anything.
        ASSERT_EQ(search, "w12") << open;

        gui.press_key(ImGuiKey_Escape);
        EXPECT_EQ(search, "") << open;
        EXPECT_TRUE(gui.app().any_overlay_open()) << open << ": still open";
        // ImGui keeps its own copy of the text while a box is being edited, so one more frame is
        // drawn to see that the old text stays gone.
        gui.frame();
        EXPECT_EQ(search, "") << open << ": the box does not write its text back";
        // With the search now empty, Esc goes to the window itself.
        gui.press_key(ImGuiKey_Escape);
        EXPECT_FALSE(gui.app().any_overlay_open()) << open;
    }
}

} // namespace
} // namespace launcher
