// Drawing the logical layout at a display's scale.
#include "support/gui_harness.h"
#include "ui_kit/display_scale.h"
#include "ui_kit/fonts.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

namespace launcher::ui_kit {
namespace {

using testing::GuiHarness;

// The expected scale is the smallest of the content scale, work_w / 1152 and work_h / 648. On 1920
// × 1032 at 1.75 these are 1.75, 1.667 and 1.593, so the height decides.
TEST(DisplayScale, TheWindowShrinksToAWorkAreaSmallerThanItself) {
    struct Case {
        const char* what;
        // Zero means that the display reported no scale, which counts as 1.
        float content;
        // Zero means an unknown work area, which leaves the content scale as it is.
        int work_w, work_h;
        float expected;
    };
    const Case cases[] = {
        {"no scaling", 1.0f, 1920, 1040, 1.0f},
        {"150 % with room", 1.5f, 2560, 1400, 1.5f},
        // 175 % on 1920 × 1080 with a taskbar: 2016 × 1134 would not fit, the height limits it.
        {"175 % on a 1080p work area", 1.75f, 1920, 1032, 1032.0f / 648.0f},
        {"narrow work area", 2.0f, 1600, 2000, 1600.0f / 1152.0f},
        {"work area smaller than the layout", 1.0f, 1024, 700, 1024.0f / 1152.0f},
        {"no work area known", 1.25f, 0, 0, 1.25f},
        {"no content scale reported", 0.0f, 1920, 1040, 1.0f},
    };
    for (const Case& c : cases) {
        const float s = fitted_scale(c.content, 1152, 648, c.work_w, c.work_h);
        EXPECT_FLOAT_EQ(s, c.expected) << c.what;
        // With no known work area there is no limit to hold the lengths to. Otherwise the
        // whole-pixel size must fit too, even where the float scale makes 648 * s land a hair
        // beside 1032.
        if (c.work_w > 0) {
            EXPECT_LE(scaled_length(1152, s), c.work_w) << c.what;
            EXPECT_LE(scaled_length(648, s), c.work_h) << c.what;
        }
    }
}

// The window's size relative to the layout moves into the framebuffer scale: 1728 / 1152 = 1.5,
// and the pointer is divided by it, 150 / 1.5 = 100. A framebuffer ratio multiplies in, so the
// "points" case keeps its 2. ImGui's -FLT_MAX marker for an absent pointer must come through
// unchanged, and a 0 × 0 window has no usable ratio, so its values stay as they were.
TEST(DisplayScale, TheToolkitSeesTheLogicalDisplayAndPointer) {
    struct Case {
        const char* what;
        ImVec2 window, framebuffer_ratio, mouse;
        ImVec2 display, framebuffer_scale, logical_mouse;
    };
    const Case cases[] = {
        // Window coordinates are pixels (Windows, X11).
        {"150 %", {1728, 972}, {1, 1}, {150, 300}, {1152, 648}, {1.5f, 1.5f}, {100, 200}},
        {"100 %", {1152, 648}, {1, 1}, {150, 300}, {1152, 648}, {1, 1}, {150, 300}},
        // Window coordinates already logical, the framebuffer twice as dense.
        {"points", {1152, 648}, {2, 2}, {150, 300}, {1152, 648}, {2, 2}, {150, 300}},
        {"pointer outside",
         {1728, 972},
         {1, 1},
         {-FLT_MAX, -FLT_MAX},
         {1152, 648},
         {1.5f, 1.5f},
         {-FLT_MAX, -FLT_MAX}},
        {"minimised", {0, 0}, {1, 1}, {150, 300}, {0, 0}, {1, 1}, {150, 300}},
    };
    ImGuiContext* ctx = ImGui::CreateContext();
    for (const Case& c : cases) {
        ImGuiIO& io = ImGui::GetIO();
        // use_logical_display rewrites these three fields in place, so they are set anew for each
        // case; otherwise one case would start from the last one's logical values.
        io.DisplaySize = c.window;
        io.DisplayFramebufferScale = c.framebuffer_ratio;
        io.MousePos = c.mouse;
        use_logical_display(io, ImVec2(1152, 648));
        EXPECT_FLOAT_EQ(io.DisplaySize.x, c.display.x) << c.what;
        EXPECT_FLOAT_EQ(io.DisplaySize.y, c.display.y) << c.what;
        EXPECT_FLOAT_EQ(io.DisplayFramebufferScale.x, c.framebuffer_scale.x) << c.what;
        EXPECT_FLOAT_EQ(io.DisplayFramebufferScale.y, c.framebuffer_scale.y) << c.what;
        EXPECT_FLOAT_EQ(io.MousePos.x, c.logical_mouse.x) << c.what;
        EXPECT_FLOAT_EQ(io.MousePos.y, c.logical_mouse.y) << c.what;
    }
    ImGui::DestroyContext(ctx);
}

// A scale must add texels without changing the layout: sizes in logical units stay as at 1, while
// the atlas holds proportionally more rows per glyph.
TEST(DisplayScale, FontsAtAScaleMeasureAsAtOneWithScaleTimesTheTexels) {
    struct Baked {
        float font_size = 0, text_width = 0, glyph_height = 0, glyph_texels = 0;
    };
    // Bakes in a context of its own and returns plain numbers, because the font and glyph pointers
    // die with the context.
    const auto bake = [](float scale, Family family, float size) {
        ImGuiContext* ctx = ImGui::CreateContext();
        ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
        build_fonts(atlas, scale);
        ImFont* f = font(family, size);
        const ImFontGlyph* h = f->FindGlyphNoFallback('H');
        Baked b;
        b.font_size = f->FontSize;
        b.text_width = f->CalcTextSizeA(f->FontSize, FLT_MAX, 0, "Gift codes: Ёжик 127.0.0.1").x;
        b.glyph_height = h->Y1 - h->Y0;
        // V coordinates are fractions of the atlas height, which may differ between bakes.
        // Multiplying by it gives rows: a span of 10 / 1024 in an atlas 1024 high is 10 texels.
        b.glyph_texels = (h->V1 - h->V0) * static_cast<float>(atlas.TexHeight);
        ImGui::DestroyContext(ctx);
        return b;
    };
    for (const FontSizes& entry : font_table()) {
        // Takes one size per family; the table entry must therefore list at least one.
        const float size = entry.sizes.front();
        const Baked one = bake(1.0f, entry.family, size);
        for (float scale : {1.25f, 1.5f, 2.0f}) {
            const Baked at = bake(scale, entry.family, size);
            EXPECT_FLOAT_EQ(at.font_size, one.font_size) << size << " at " << scale;
            // Rasterised larger, so a glyph's box may round differently by a texel.
            EXPECT_NEAR(at.text_width, one.text_width, one.text_width * 0.02f) << size << " at " << scale;
            EXPECT_NEAR(at.glyph_height, one.glyph_height, 1.0f) << size << " at " << scale;
            // An H of 10 texels at scale 1 should have about 15 at 1.5; rounding its box to whole
            // texels explains the slack.
            EXPECT_NEAR(at.glyph_texels, one.glyph_texels * scale, 1.5f) << size << " at " << scale;
            // Both values come from the same rasterised box, so its rounding cancels out and the
            // tolerance can be tight.
            EXPECT_NEAR(at.glyph_texels / at.glyph_height, scale, 0.01f) << size << " at " << scale;
        }
    }
}

TEST(DisplayScale, GlyphsMoveOntoFramebufferRowsAndShapesStay) {
    GuiHarness gui({}, {}, 1.5f);
    const ImDrawList* list = nullptr;
    // Marks in the vertex buffer: glyphs fill [text_from, text_to), the rectangle [text_to,
    // rect_to).
    int text_from = 0, text_to = 0, rect_to = 0;
    gui.widget_frame([&] {
        ImDrawList* dl = ImGui::GetWindowDrawList();
        list = dl;
        text_from = dl->VtxBuffer.Size;
        // Whole logical units: odd ones fall between two framebuffer rows at 1.5.
        dl->AddText(font(Family::Proportional, 13.0f), 13.0f, ImVec2(10, 11), IM_COL32_WHITE,
                    "Shapes and text");
        dl->AddText(font(Family::Display, 26.0f), 26.0f, ImVec2(10, 40), IM_COL32_WHITE, "DOWNLOAD");
        text_to = dl->VtxBuffer.Size;
        // Its edges at 81 and 91 become 121.5 and 136.5 at this scale, so a snap that moved shapes
        // as well would show.
        dl->AddRectFilled(ImVec2(10, 81), ImVec2(60, 91), IM_COL32_WHITE, 4.0f);
        rect_to = dl->VtxBuffer.Size;
    });
    ImDrawData& data = *ImGui::GetDrawData();
    // on_row below has 1.5 written into it, so the frame must really be at that scale.
    ASSERT_FLOAT_EQ(data.FramebufferScale.y, 1.5f);
    ASSERT_NE(list, nullptr);
    const auto on_row = [](float y) { return std::fabs(y * 1.5f - std::round(y * 1.5f)) < 1e-3f; };
    // Copies the positions out of the live buffer at each call. The snap edits the vertices in
    // place, so a reference taken before it would show the moved values.
    const auto positions = [&] {
        std::vector<ImVec2> all;
        for (int i = text_from; i < rect_to; ++i)
            all.push_back(list->VtxBuffer[i].pos);
        return all;
    };
    const std::vector<ImVec2> before = positions();
    // Guards against a hollow pass: if all glyphs already lay on rows, the checks after the snap
    // would prove nothing.
    ASSERT_GT(std::count_if(before.begin(), before.begin() + (text_to - text_from),
                            [&](const ImVec2& p) { return !on_row(p.y); }),
              0); // without the snap, text would be sampled between rows

    snap_glyphs_to_rows(data, *ImGui::GetIO().Fonts);
    const std::vector<ImVec2> after = positions();
    for (int i = 0; i < rect_to - text_from; ++i) {
        if (i < text_to - text_from) { // a glyph: on a row, moved under a pixel, only upright
            EXPECT_TRUE(on_row(after[i].y)) << after[i].y;
            // The nearest row is at most half a framebuffer pixel away, which is 0.5 / 1.5 = 0.333
            // logical units: y = 11 is row 16.5 and may go to 10.667 or 11.333. The small extra
            // absorbs float rounding.
            EXPECT_LE(std::fabs(after[i].y - before[i].y), 0.5f / 1.5f + 1e-4f);
            EXPECT_EQ(after[i].x, before[i].x);
        } else { // the shape where it was
            EXPECT_EQ(after[i].x, before[i].x);
            EXPECT_EQ(after[i].y, before[i].y);
        }
    }
}

} // namespace
} // namespace launcher::ui_kit
