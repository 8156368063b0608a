/*
 * Checks that a font atlas saved as bytes and restored from them matches the baked one, and that
 * unsuitable bytes are refused. Both tests bake an atlas, serialise it and hand the bytes, intact
 * or altered, to an empty atlas. Values are compared exactly, with no tolerance, because a
 * restored atlas has to stand in for the baked one. The atlases are used directly, without a
 * toolkit context.
 */
#include "ui_kit/font_atlas_cache.h"
#include "ui_kit/fonts.h"

#include <gtest/gtest.h>

#include <cstring>

namespace launcher {
namespace {

void expect_same_glyphs(const ImFont& a, const ImFont& b) {
    // Stops this helper before a shorter list could be indexed past its end; the calling test
    // still carries on.
    ASSERT_EQ(a.Glyphs.Size, b.Glyphs.Size);
    for (int i = 0; i < a.Glyphs.Size; ++i) {
        const ImFontGlyph &x = a.Glyphs[i], &y = b.Glyphs[i];
        EXPECT_EQ(x.Codepoint, y.Codepoint);
        EXPECT_EQ(x.Visible, y.Visible);
        // Codepoint and Visible are bit-fields, which member pointers cannot refer to, so they are
        // compared separately above.
        for (auto field :
             {&ImFontGlyph::AdvanceX, &ImFontGlyph::X0, &ImFontGlyph::Y0, &ImFontGlyph::X1, &ImFontGlyph::Y1,
              &ImFontGlyph::U0, &ImFontGlyph::V0, &ImFontGlyph::U1, &ImFontGlyph::V1})
            EXPECT_EQ(x.*field, y.*field) << "glyph U+" << std::hex << x.Codepoint;
    }
}

TEST(FontAtlasCache, ARestoredAtlasIsTheBakedOne) {
    for (float scale : {1.0f, 1.5f}) {
        SCOPED_TRACE(scale);
        ImFontAtlas baked;
        ui_kit::build_fonts(baked, scale);
        const std::string kept = ui_kit::font_atlas_bytes(baked, scale);
        ASSERT_FALSE(kept.empty());
        EXPECT_EQ(ui_kit::kept_fonts_scale(kept), scale);
        // Too few bytes, or bytes of another kind, must give no scale at all.
        EXPECT_EQ(ui_kit::kept_fonts_scale(kept.substr(0, 10)), std::nullopt);
        EXPECT_EQ(ui_kit::kept_fonts_scale("not a kept copy at all"), std::nullopt);

        ImFontAtlas restored;
        ASSERT_TRUE(ui_kit::restore_fonts(restored, scale, kept));
        EXPECT_TRUE(ui_kit::fonts_built(restored, scale));
        ASSERT_EQ(restored.TexWidth, baked.TexWidth);
        ASSERT_EQ(restored.TexHeight, baked.TexHeight);
        // The alpha texture has one byte per pixel, so width times height covers it. The size
        // assertions above keep the comparison within both buffers.
        EXPECT_EQ(std::memcmp(restored.TexPixelsAlpha8, baked.TexPixelsAlpha8,
                              static_cast<std::size_t>(baked.TexWidth) * baked.TexHeight),
                  0);
        EXPECT_EQ(restored.TexUvWhitePixel.x, baked.TexUvWhitePixel.x);
        EXPECT_EQ(std::memcmp(restored.TexUvLines, baked.TexUvLines, sizeof baked.TexUvLines), 0);
        ASSERT_EQ(restored.Fonts.Size, baked.Fonts.Size);
        for (int i = 0; i < baked.Fonts.Size; ++i) {
            const ImFont &a = *baked.Fonts[i], &b = *restored.Fonts[i];
            EXPECT_EQ(b.FontSize, a.FontSize);
            EXPECT_EQ(b.Ascent, a.Ascent);
            EXPECT_EQ(b.Descent, a.Descent);
            EXPECT_EQ(b.FallbackChar, a.FallbackChar);
            EXPECT_EQ(b.EllipsisChar, a.EllipsisChar);
            EXPECT_EQ(b.ConfigDataCount, a.ConfigDataCount);
            // The font must belong to the new atlas; a pointer to the baked one would dangle once
            // that is gone.
            EXPECT_EQ(b.ContainerAtlas, &restored);
            expect_same_glyphs(a, b);
            // Laid out alike, Cyrillic from the merged face and a missing character included.
            const char* text = "DOWNLOAD 42 % — Загрузки \xEF\xBF\xBE";
            EXPECT_EQ(b.CalcTextSizeA(b.FontSize, 1e9f, 0, text).x,
                      a.CalcTextSizeA(a.FontSize, 1e9f, 0, text).x);
        }
        // The lookup names no atlas, so this shows that restoring also redirects it, even while
        // the baked atlas is still alive.
        EXPECT_EQ(ui_kit::font(ui_kit::Family::Display, 13.5f)->ContainerAtlas, &restored);
    }
}

TEST(FontAtlasCache, ACopyThatDoesNotFitIsNotTaken) {
    ImFontAtlas baked;
    ui_kit::build_fonts(baked, 1.0f);
    const std::string kept = ui_kit::font_atlas_bytes(baked, 1.0f);
    std::string flipped = kept;
    // The XOR flips a single bit, so the byte is certain to differ while the length stays the
    // same.
    flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x10);
    struct Case {
        const char* what;
        std::string bytes;
        float scale;
    };
    const Case cases[] = {
        {"empty", "", 1.0f},
        {"cut short", kept.substr(0, kept.size() / 2), 1.0f},
        {"one byte changed", flipped, 1.0f},
        {"more after it", kept + "x", 1.0f},
        {"kept at another scale", kept, 2.0f},
    };
    // Every case gets a fresh atlas, so one refusal cannot affect the next. The last case passes
    // intact bytes, and only the requested scale of 2 differs from the stored 1.
    for (const Case& c : cases) {
        ImFontAtlas atlas;
        EXPECT_FALSE(ui_kit::restore_fonts(atlas, c.scale, c.bytes)) << c.what;
        EXPECT_FALSE(atlas.IsBuilt()) << c.what;
        // What is left is the sources, ready to be baked.
        ui_kit::build_fonts(atlas, c.scale);
        EXPECT_TRUE(ui_kit::fonts_built(atlas, c.scale)) << c.what;
    }
}

} // namespace
} // namespace launcher
