// Where a live picture lies in a frame's draw data, and the rectangle arithmetic composing around it.
#include "ui_kit/live_picture.h"

#include "support/one_list_frame.h"

#include <imgui.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

namespace launcher::ui_kit {
namespace {

constexpr float W = 640, H = 360;
const ImTextureID FONT = reinterpret_cast<ImTextureID>(std::uintptr_t{1});
const ImTextureID VIDEO = reinterpret_cast<ImTextureID>(std::uintptr_t{7});

// One frame drawn as the window draws: a backdrop, the picture with rounded corners and an
// anti-aliased fringe (cropped to its middle 80 % across), something above it.
void window(ImDrawList& dl) {
    dl.AddRectFilled(ImVec2(0, 0), ImVec2(W, H), IM_COL32(9, 12, 22, 255), 18.0f);
    dl.AddImageRounded(VIDEO, ImVec2(0, 0), ImVec2(W, H), ImVec2(0.1f, 0), ImVec2(0.9f, 1), IM_COL32_WHITE,
                       18.0f);
    dl.AddRectFilled(ImVec2(40, 40), ImVec2(80, 60), IM_COL32(200, 40, 40, 128));
}

std::optional<LiveSplit> split_of(const std::function<void(ImDrawList&)>& draw, ImVec2 scale,
                                  const LivePicture& live) {
    ImGuiContext* ctx = testing::make_draw_list_context();
    const std::optional<LiveSplit> split =
        testing::with_one_list_frame(ImVec2(W, H), scale, FONT, draw,
                                     [&](const ImDrawData& data) { return find_live_picture(data, live); });
    ImGui::DestroyContext(ctx);
    return split;
}

// 800 texels across, 80 % of them shown over 640 points: one texel a pixel at scale 1.
const LivePicture PICTURE{VIDEO, 800, 360, {{1, 19, W - 1, H - 19}}};

TEST(LivePicture, FindsThePictureAndMapsPixelsToItsTexels) {
    const auto split = split_of(window, ImVec2(1, 1), PICTURE);
    ASSERT_TRUE(split);
    EXPECT_EQ(split->live, 1u); // after the backdrop
    EXPECT_EQ(split->texture, VIDEO);
    EXPECT_TRUE(split->one_to_one);
    EXPECT_NEAR(split->uv(0, 0).x, 0.1f, 1e-5f);
    EXPECT_NEAR(split->uv(320, 180).x, 0.5f, 1e-5f);
    EXPECT_NEAR(split->uv(320, 180).y, 0.5f, 1e-5f);
    EXPECT_EQ(split->opaque, (std::vector<PixelRect>{{1, 19, 639, 341}}));

    // At 1.5 the same texels spread over more pixels, and the opaque part is rounded inwards.
    const auto scaled = split_of(window, ImVec2(1.5f, 1.5f), PICTURE);
    ASSERT_TRUE(scaled);
    EXPECT_FALSE(scaled->one_to_one);
    EXPECT_NEAR(scaled->uv(480, 270).x, 0.5f, 1e-5f);
    EXPECT_EQ(scaled->opaque, (std::vector<PixelRect>{{2, 29, 958, 511}}));
}

TEST(LivePicture, NoSplitWhereTheFrameCannotBeComposedAroundIt) {
    const struct {
        const char* name;
        std::function<void(ImDrawList&)> draw;
    } cases[] = {
        {"not drawn", [](ImDrawList& dl) { dl.AddRectFilled(ImVec2(0, 0), ImVec2(W, H), IM_COL32_WHITE); }},
        {"drawn twice",
         [](ImDrawList& dl) {
             window(dl);
             dl.AddImage(VIDEO, ImVec2(10, 10), ImVec2(50, 50));
         }},
        {"turned", // texture coordinates that run down the screen's x axis
         [](ImDrawList& dl) {
             dl.AddImageQuad(VIDEO, ImVec2(0, 0), ImVec2(W, 0), ImVec2(W, H), ImVec2(0, H), ImVec2(0, 0),
                             ImVec2(0, 1), ImVec2(1, 1), ImVec2(1, 0));
         }},
        {"a callback draws",
         [](ImDrawList& dl) {
             window(dl);
             dl.AddCallback([](const ImDrawList*, const ImDrawCmd*) {}, nullptr);
         }},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(split_of(c.draw, ImVec2(1, 1), PICTURE)) << c.name;
}

// What is drawn the slow way around the opaque part and what is copied must tile the rectangle:
// together all of it, nothing twice.
TEST(LivePicture, SubtractLeavesExactlyTheRest) {
    const PixelRect r{0, 0, 100, 60};
    const std::vector<std::vector<PixelRect>> holes = {
        {},
        {{10, 10, 90, 50}},
        {{-5, -5, 200, 200}},
        {{1, 19, 99, 41}, {19, 1, 81, 19}, {19, 41, 81, 59}}, // a rounded panel's opaque cross
        {{50, 0, 150, 60}, {200, 0, 300, 10}},
    };
    for (const auto& h : holes) {
        std::vector<int> covered(100 * 60, 0);
        const auto mark = [&](const PixelRect& p) {
            for (int y = p.y0; y < p.y1; ++y)
                for (int x = p.x0; x < p.x1; ++x)
                    ++covered[static_cast<std::size_t>(y * 100 + x)];
        };
        for (const PixelRect& p : subtract(r, h)) {
            EXPECT_TRUE(contains(r, p));
            mark(p);
        }
        for (const PixelRect& hole : h) {
            const PixelRect in = intersect(r, hole);
            if (!empty(in)) mark(in);
        }
        for (int c : covered)
            ASSERT_EQ(c, 1) << h.size() << " holes";
    }
}

} // namespace
} // namespace launcher::ui_kit
