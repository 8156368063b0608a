// Which rectangles a frame redraws: draw lists built by hand, compared frame to frame.
#include "ui_kit/frame_damage.h"

#include "support/one_list_frame.h"

#include <imgui.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace launcher::ui_kit {
namespace {

constexpr int W = 640, H = 360;
constexpr int T = FrameDamage::TILE;

ImTextureID texture(int n) {
    return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(n));
}

// One draw list per frame, drawn by the case's function, fed to one FrameDamage.
struct Frames {
    ImGuiContext* ctx = testing::make_draw_list_context();
    FrameDamage damage;
    std::map<ImTextureID, std::uint64_t> generations;
    ImVec2 scale{1, 1};
    int width = W, height = H;
    CommandRange range;

    ~Frames() { ImGui::DestroyContext(ctx); }

    std::vector<PixelRect> frame(const std::function<void(ImDrawList&)>& draw) {
        const ImVec2 size(static_cast<float>(width), static_cast<float>(height));
        const int fb_w = static_cast<int>(size.x * scale.x);
        const int fb_h = static_cast<int>(size.y * scale.y);
        return testing::with_one_list_frame(size, scale, texture(1), draw, [&](const ImDrawData& data) {
            return damage.update(
                data, fb_w, fb_h, [this](ImTextureID id) { return generations[id]; }, range);
        });
    }
};

void square(ImDrawList& dl, float x, float y, ImU32 col = IM_COL32(200, 40, 40, 255)) {
    dl.AddRectFilled(ImVec2(x, y), ImVec2(x + 20, y + 20), col);
}

void backdrop(ImDrawList& dl) {
    dl.AddRectFilled(ImVec2(0, 0), ImVec2(W, H), IM_COL32(9, 12, 22, 255), 18.0f);
}

const PixelRect WHOLE{0, 0, W, H};

TEST(FrameDamage, RedrawsOnlyTheTilesWhoseDrawingChanged) {
    Frames f;
    auto still = [](ImDrawList& dl) {
        backdrop(dl);
        square(dl, 40, 40);
    };
    EXPECT_EQ(f.frame(still), std::vector<PixelRect>{WHOLE}); // nothing kept yet
    EXPECT_TRUE(f.frame(still).empty());

    // The square moves: its old and its new tile, nothing else (the backdrop is the same).
    const auto moved = f.frame([](ImDrawList& dl) {
        backdrop(dl);
        square(dl, 296, 196);
    });
    EXPECT_EQ(moved, (std::vector<PixelRect>{{T, T, 2 * T, 2 * T}, {9 * T, 6 * T, 10 * T, 7 * T}}));

    // A colour change alone counts too.
    const auto recoloured = f.frame([](ImDrawList& dl) {
        backdrop(dl);
        square(dl, 296, 196, IM_COL32(200, 40, 41, 255));
    });
    EXPECT_EQ(recoloured, (std::vector<PixelRect>{{9 * T, 6 * T, 10 * T, 7 * T}}));
}

TEST(FrameDamage, SeesWhatTheSameTrianglesCannotShow) {
    struct Case {
        const char* name;
        std::function<void(Frames&, ImDrawList&, bool second)> draw;
        std::vector<PixelRect> expected;
    };
    const std::vector<Case> cases = {
        {"new pixels in the same texture",
         [](Frames& f, ImDrawList& dl, bool second) {
             backdrop(dl);
             f.generations[texture(7)] = second ? 2 : 1;
             dl.AddImage(texture(7), ImVec2(100, 100), ImVec2(150, 120));
         },
         {{3 * T, 3 * T, 5 * T, 4 * T}}},
        {"the order of two overlapping squares",
         [](Frames&, ImDrawList& dl, bool second) {
             backdrop(dl);
             square(dl, second ? 66 : 70, 70, IM_COL32(255, 0, 0, 128));
             square(dl, second ? 70 : 66, 70, IM_COL32(255, 0, 0, 128));
         },
         {{2 * T, 2 * T, 3 * T, 3 * T}}},
        {"a clip rectangle alone",
         [](Frames&, ImDrawList& dl, bool second) {
             backdrop(dl);
             dl.PushClipRect(ImVec2(200, 40), ImVec2(second ? 210.0f : 215.0f, 60));
             square(dl, 195, 40);
             dl.PopClipRect();
         },
         {{6 * T, T, 7 * T, 2 * T}}},
    };
    for (const Case& c : cases) {
        Frames f;
        (void)f.frame([&](ImDrawList& dl) { c.draw(f, dl, false); });
        EXPECT_TRUE(f.frame([&](ImDrawList& dl) { c.draw(f, dl, false); }).empty()) << c.name;
        EXPECT_EQ(f.frame([&](ImDrawList& dl) { c.draw(f, dl, true); }), c.expected) << c.name;
    }
}

TEST(FrameDamage, JoinsRowsAndFallsBackToOneBox) {
    Frames f;
    int step = 0;
    auto column = [&](ImDrawList& dl) {
        backdrop(dl);
        dl.AddRectFilled(ImVec2(100, 40), ImVec2(120, 200), IM_COL32(40, 200, 40, 255 - step));
    };
    (void)f.frame(column);
    step = 1;
    EXPECT_EQ(f.frame(column), (std::vector<PixelRect>{{3 * T, T, 4 * T, 7 * T}})); // one tall rectangle

    // Ten separate changes are drawn as their bounding box.
    auto scattered = [&](ImDrawList& dl) {
        backdrop(dl);
        for (int i = 0; i < 10; ++i)
            square(dl, 40.0f + 64.0f * static_cast<float>(i), 40.0f + 24.0f * static_cast<float>(i % 2),
                   IM_COL32(step, 0, 0, 255));
    };
    (void)f.frame(scattered);
    step = 2;
    const auto box = f.frame(scattered);
    ASSERT_EQ(box.size(), 1u);
    EXPECT_EQ(box[0], (PixelRect{T, T, 20 * T, 3 * T}));
}

TEST(FrameDamage, StartsAfreshWhenItCannotCompare) {
    Frames f;
    auto still = [](ImDrawList& dl) { backdrop(dl); };
    (void)f.frame(still);
    EXPECT_TRUE(f.frame(still).empty());

    // A draw callback draws who knows what: this frame and the next are whole.
    auto with_callback = [](ImDrawList& dl) {
        backdrop(dl);
        dl.AddCallback([](const ImDrawList*, const ImDrawCmd*) {}, nullptr);
    };
    EXPECT_EQ(f.frame(with_callback), std::vector<PixelRect>{WHOLE});
    EXPECT_EQ(f.frame(still), std::vector<PixelRect>{WHOLE});
    EXPECT_TRUE(f.frame(still).empty());

    f.damage.invalidate();
    EXPECT_EQ(f.frame(still), std::vector<PixelRect>{WHOLE});

    // A scale of 2: a new framebuffer size, then changes in framebuffer pixels.
    f.scale = ImVec2(2, 2);
    EXPECT_EQ(f.frame(still), (std::vector<PixelRect>{{0, 0, 2 * W, 2 * H}}));
    const auto moved = f.frame([](ImDrawList& dl) {
        backdrop(dl);
        square(dl, 40, 40);
    });
    EXPECT_EQ(moved, (std::vector<PixelRect>{{2 * T, 2 * T, 4 * T, 4 * T}}));
}

// A picture made of part of the commands: the others neither damage it nor count as drawn.
TEST(FrameDamage, CountsOnlyTheCommandsOfItsRange) {
    Frames f;
    f.range = {1, SIZE_MAX}; // all but the first command, the backdrop in the texture the list starts with
    int step = 0;
    auto frame = [&](ImDrawList& dl) {
        dl.AddRectFilled(ImVec2(0, 0), ImVec2(W, H), IM_COL32(9, 12, step, 255));
        dl.PushTextureID(texture(2));
        square(dl, 40, 40);
        square(dl, 296.0f + static_cast<float>(step), 196);
        dl.PopTextureID();
    };
    (void)f.frame(frame);
    // Drawn: the two squares' tiles (a pixel of margin around each), cut to the box asked about.
    EXPECT_EQ(f.damage.drawn_within(WHOLE),
              (std::vector<PixelRect>{{T, T, 2 * T, 2 * T}, {9 * T, 6 * T, 10 * T, 7 * T}}));
    EXPECT_EQ(f.damage.drawn_within({0, 0, 50, 50}), (std::vector<PixelRect>{{T, T, 50, 50}}));
    EXPECT_TRUE(f.damage.drawn_within({0, 100, W, 150}).empty());
    // The backdrop's colour changes and the second square moves: only the square's tiles.
    step = 10;
    EXPECT_EQ(f.frame(frame), (std::vector<PixelRect>{{9 * T, 6 * T, 11 * T, 7 * T}}));
}

// The renderer truncates the clip rectangle it is given; the rectangle made for a box must come back
// as exactly that box at every scale and offset, or a redrawn rectangle would miss its edge pixels.
TEST(ClipRectFor, GivesTheRendererExactlyTheBox) {
    ImDrawCmd cmd;
    ImDrawData data;
    const PixelRect boxes[] = {
        {0, 0, 32, 32}, {32, 64, 96, 128}, {1120, 608, 1152, 648}, {0, 0, 1152, 648}, {7, 3, 8, 4}};
    const ImVec2 scales[] = {{1, 1}, {1.25f, 1.25f}, {1.5f, 1.5f}, {1.75f, 1.75f}, {2, 2}, {3, 3}};
    const ImVec2 offsets[] = {{0, 0}, {10, 20}};
    for (const ImVec2 scale : scales) {
        for (const ImVec2 off : offsets) {
            data.DisplayPos = off;
            data.FramebufferScale = scale;
            const int fb_h = static_cast<int>(648 * scale.y);
            for (const PixelRect& box : boxes) {
                cmd.ClipRect = clip_rect_for(box, data);
                EXPECT_EQ(command_scissor(cmd, data, fb_h), box)
                    << "scale " << scale.x << " offset " << off.x << " box " << box.x0 << "," << box.y0;
            }
            cmd.ClipRect = clip_rect_for(PixelRect{}, data);
            EXPECT_EQ(command_scissor(cmd, data, fb_h), PixelRect{});
        }
    }
}

} // namespace
} // namespace launcher::ui_kit
