// The kit's interactive pieces in the headless GUI.
#include "support/gui_harness.h"
#include "ui_kit/colors.h"
#include "ui_kit/widgets.h"

#include <imgui.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace launcher::ui_kit {
namespace {

using testing::GuiHarness;

constexpr Rect BUTTON{100, 100, 354, 152};

// Draws `draw` for one frame with the mouse at (x, y) and the button state given.
struct WidgetRun {
    GuiHarness gui;
    bool result = false;
    float hover = -1;

    void frame(const std::function<bool()>& draw, const char* id, const char* hover_key) {
        gui.widget_frame([&] {
            result = draw();
            hover = ImGui::GetStateStorage()->GetFloat(derived_id(ImGui::GetID(id), hover_key), -1);
        });
    }
    // Hover for a few frames, then press and release: returns whether any frame reported a click.
    bool click(const std::function<bool()>& draw, const char* id, const char* hover_key) {
        bool clicked = false;
        gui.move_mouse(BUTTON.cx() + 40, BUTTON.cy());
        for (bool down : {false, false, true, false}) {
            gui.mouse_button(down);
            frame(draw, id, hover_key);
            clicked = clicked || result;
        }
        return clicked;
    }
};

TEST(PillButton, EnabledAndDisabled) {
    for (bool enabled : {true, false}) {
        WidgetRun run;
        auto draw = [&] {
            return pill_button(BUTTON, "pill", "DOWNLOAD", nullptr, 0.0f,
                               {false, enabled, ButtonIcon::Download});
        };
        EXPECT_EQ(run.click(draw, "pill", "h"), enabled);
        EXPECT_EQ(run.gui.cursor() == ImGuiMouseCursor_Hand, enabled);
        // Four frames of hover at 1/60 s over 0.18 s; a disabled button's fade stays at 0.
        EXPECT_NEAR(run.hover, enabled ? 3.0f / 60.0f / 0.18f : 0.0f, 1e-4) << enabled;
    }
}

TEST(HeroButton, DisabledNeverClicksNorPoints) {
    for (bool enabled : {true, false}) {
        WidgetRun run;
        auto draw = [&] {
            return hero_button(BUTTON, {"DOWNLOADING  42%", "PAUSE", "status"}, 0.42f, 1.0f,
                               {false, enabled, ButtonIcon::Pause});
        };
        EXPECT_EQ(run.click(draw, "hero_cta", "ph"), enabled);
        EXPECT_EQ(run.gui.cursor() == ImGuiMouseCursor_Hand, enabled);
    }
}

// The progress fill is drawn under a clip rectangle as wide as the filled part.
float fill_width(float progress) {
    GuiHarness gui;
    float width = 0;
    gui.widget_frame([&] {
        ImDrawList* dl = ImGui::GetWindowDrawList();
        const int before = dl->CmdBuffer.Size;
        hero_button(BUTTON, {"X", nullptr, ""}, progress, 0.0f, {false, true, ButtonIcon::Download});
        for (int i = before > 0 ? before - 1 : 0; i < dl->CmdBuffer.Size; ++i) {
            const ImVec4 clip = dl->CmdBuffer[i].ClipRect;
            if (clip.x == BUTTON.x0 && clip.z < BUTTON.x1 + 0.5f && dl->CmdBuffer[i].ElemCount > 0) {
                width = clip.z - clip.x;
            }
        }
    });
    return width;
}

TEST(HeroButton, ProgressFillWidth) {
    const std::pair<float, float> cases[] = {{0.0f, 0},   {0.0005f, 0}, {0.002f, 18}, {0.5f, 127},
                                             {1.0f, 254}, {1.7f, 254},  {-0.3f, 0}};
    for (auto [progress, width] : cases)
        EXPECT_NEAR(fill_width(progress), width, 0.01) << progress;
}

// The vertices one hero button adds to the draw list, drawn at `time`.
std::vector<ImDrawVert> hero_vertices(float progress, float time, bool gold) {
    GuiHarness gui;
    std::vector<ImDrawVert> out;
    gui.widget_frame([&] {
        ImDrawList* dl = ImGui::GetWindowDrawList();
        const int before = dl->VtxBuffer.Size;
        hero_button(BUTTON, {"PAUSED  40%", nullptr, "Paused: 1700 / 4338 MB"}, progress, time,
                    {gold, true, ButtonIcon::Download});
        out.assign(dl->VtxBuffer.Data + before, dl->VtxBuffer.Data + dl->VtxBuffer.Size);
    });
    return out;
}

TEST(HeroButton, TheMovingSheenStaysInsideTheRoundedEnds) {
    const ImU32 sheen = IM_COL32(255, 255, 255, 55);
    const float radius = BUTTON.h() * 0.5f;
    // The sheen crosses the bar once every 1.8 / 0.65 s; these times put it at either rounded end.
    for (const float time : {0.02f, 0.75f, 1.48f}) {
        int seen = 0;
        for (const ImDrawVert& v : hero_vertices(1.0f, time, false)) {
            if (v.col != sheen) continue;
            ++seen;
            // Inside the stadium: within the radius of the nearer end's centre, or between the ends.
            const float cx = std::clamp(v.pos.x, BUTTON.x0 + radius, BUTTON.x1 - radius);
            EXPECT_LE(std::hypot(v.pos.x - cx, v.pos.y - BUTTON.cy()), radius + 0.5f)
                << "at " << time << ": (" << v.pos.x << ", " << v.pos.y << ")";
        }
        EXPECT_GT(seen, 0) << time;
    }
}

TEST(HeroButton, LabelsOverTheBarAreInkAndWhiteOverTheTrack) {
    const auto count = [](const std::vector<ImDrawVert>& vs, ImU32 colour) {
        return std::count_if(vs.begin(), vs.end(), [&](const ImDrawVert& v) { return v.col == colour; });
    };
    for (const bool gold : {true, false}) {
        const auto full = hero_vertices(1.0f, 0.0f, gold);
        EXPECT_GT(count(full, INK), 0) << gold;
        EXPECT_EQ(count(full, WHITE), 0) << gold << ": no white text on a full bar";
        // Partly filled: the same labels in both colours, each cut where the bar ends.
        const auto part = hero_vertices(0.4f, 0.0f, gold);
        EXPECT_GT(count(part, INK), 0) << gold;
        EXPECT_GT(count(part, WHITE), 0) << gold;
        EXPECT_EQ(count(hero_vertices(0.0f, 0.0f, gold), INK), 0) << gold << ": an empty bar";
    }
}

// The white line at the bar's end stays inside the button where the end lies in a rounded cap.
TEST(HeroButton, TheEdgeLineStaysInsideTheRoundedEnds) {
    const ImU32 edge = IM_COL32(235, 255, 255, 210);
    const float radius = BUTTON.h() * 0.5f;
    for (const float progress : {0.03f, 0.05f, 0.5f, 0.97f, 0.985f}) {
        int seen = 0;
        for (const ImDrawVert& v : hero_vertices(progress, 0.0f, false)) {
            if (v.col != edge) continue;
            ++seen;
            const float cx = std::clamp(v.pos.x, BUTTON.x0 + radius, BUTTON.x1 - radius);
            EXPECT_LE(std::hypot(v.pos.x - cx, v.pos.y - BUTTON.cy()), radius + 0.5f)
                << "at " << progress << ": (" << v.pos.x << ", " << v.pos.y << ")";
        }
        EXPECT_GT(seen, 0) << progress;
    }
}

TEST(AnimateBool, StartsAtTargetThenMovesLinearly) {
    GuiHarness gui;
    std::vector<float> values;
    const bool targets[] = {true, false, false, false, true};
    for (bool target : targets) {
        gui.widget_frame([&] { values.push_back(animate_bool(ImGui::GetID("fade"), target, 0.05f)); });
    }
    const float step = GuiHarness::FRAME_SECONDS / 0.05f;
    EXPECT_FLOAT_EQ(values[0], 1.0f);
    EXPECT_FLOAT_EQ(values[1], 1.0f - step);
    EXPECT_FLOAT_EQ(values[2], 1.0f - 2 * step);
    EXPECT_FLOAT_EQ(values[3], 0.0f); // clamped
    EXPECT_FLOAT_EQ(values[4], step);
}

TEST(ToggleRow, SwitchAndLabelBothFlip) {
    GuiHarness gui;
    bool value = false;
    ImVec2 origin;
    auto frame = [&] {
        gui.widget_frame([&] {
            ImGui::SetCursorScreenPos(ImVec2(200, 200));
            origin = ImGui::GetCursorScreenPos();
            toggle_row("Skip intro", value);
        });
    };
    auto click = [&](float x, float y) {
        gui.move_mouse(x, y);
        frame();
        gui.mouse_button(true);
        frame();
        gui.mouse_button(false);
        frame();
    };
    frame();
    click(origin.x + 19, origin.y + 10); // the switch
    EXPECT_TRUE(value);
    click(origin.x + 38 + 6 + 10, origin.y + 10); // the label
    EXPECT_FALSE(value);
}

TEST(OptionChip, ReportsItsClick) {
    GuiHarness gui;
    int clicks = 0;
    for (bool down : {false, true, false}) {
        gui.move_mouse(250, 215);
        gui.mouse_button(down);
        gui.widget_frame([&] {
            ImGui::SetCursorScreenPos(ImVec2(200, 200));
            if (option_chip("x10", false, 100)) ++clicks;
        });
    }
    EXPECT_EQ(clicks, 1);
}

} // namespace
} // namespace launcher::ui_kit
