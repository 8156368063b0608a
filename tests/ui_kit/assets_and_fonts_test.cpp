#include "core/embedded_assets.h"
#include "platform/image.h"
#include "ui_kit/fonts.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

namespace launcher {
namespace {

TEST(EmbeddedArt, DecodesAtTheSizesTheWindowExpects) {
    struct Case {
        const char* name;
        std::span<const std::uint8_t> bytes;
        int width, height;
    };
    const Case cases[] = {
        {"app icon", assets::app_icon_png(), 192, 192},
        {"hero", assets::hero_jpg(), 2376, 1710},
        {"banner", assets::banner_png(), 2340, 1440},
    };
    for (const Case& c : cases) {
        auto img = platform::decode_image(c.bytes);
        ASSERT_TRUE(img.has_value()) << c.name;
        EXPECT_EQ(img->width, c.width) << c.name;
        EXPECT_EQ(img->height, c.height) << c.name;
        // Four bytes a pixel: the 192 × 192 icon needs 147456. The cast comes first so that the
        // whole product is computed in size_t.
        EXPECT_EQ(img->pixels.size(), static_cast<std::size_t>(c.width) * c.height * 4) << c.name;
    }
    // Bytes that are no image must give an empty result.
    const std::uint8_t junk[] = {1, 2, 3, 4};
    EXPECT_FALSE(platform::decode_image(junk).has_value());
}

TEST(Fonts, EveryFamilyIsBakedWithTheTextsGlyphs) {
    ImGuiContext* ctx = ImGui::CreateContext();
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    ui_kit::build_fonts(atlas);
    ASSERT_TRUE(atlas.IsBuilt());
    // • › — × … and plain Latin.
    const ImWchar needed[] = {0x2022, 0x203A, 0x2014, 0x00D7, 0x2026, 'A', 'z', '0'};
    for (const ui_kit::FontSizes& entry : ui_kit::font_table()) {
        for (float size : entry.sizes) {
            ImFont* f = ui_kit::font(entry.family, size);
            ASSERT_NE(f, nullptr);
            EXPECT_FLOAT_EQ(f->FontSize, size);
            for (ImWchar c : needed) {
                // FindGlyphNoFallback returns null for a missing character, where FindGlyph would
                // hand back the substitute and hide the gap.
                EXPECT_NE(f->FindGlyphNoFallback(c), nullptr) << "U+" << std::hex << c << " at " << size;
            }
        }
    }
    // Families differ: the display face is not the medium one.
    EXPECT_NE(ui_kit::font(ui_kit::Family::Display, 13.5f)->ContainerAtlas, nullptr);
    // Both are 13.5, so the size check above could not tell swapped families apart; the pointers
    // can.
    EXPECT_NE(ui_kit::font(ui_kit::Family::Display, 13.5f), ui_kit::font(ui_kit::Family::Semi, 13.5f));
    // The first font is the default for plain toolkit text: proportional Chakra Petch Medium.
    EXPECT_EQ(atlas.Fonts[0], ui_kit::font(ui_kit::Family::Proportional, 13.0f));
    // The context owns the atlas, so pointers obtained from font() are dead after this.
    ImGui::DestroyContext(ctx);
}

// Once the renderer has the atlas, its CPU copies go; text measures and draws as before, and a new
// bake (another scale) still works from the faces it adds again.
TEST(Fonts, DroppingTheUploadedCopiesKeepsWhatTextNeeds) {
    ImGuiContext* ctx = ImGui::CreateContext();
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    ui_kit::build_fonts(atlas);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    atlas.GetTexDataAsRGBA32(&pixels, &w, &h); // as the renderer does when it uploads
    const char* text = "DOWNLOAD 4.3 GB — Γειά Привет";
    ImFont* f = ui_kit::font(ui_kit::Family::Proportional, 13.0f);
    const ImVec2 before = f->CalcTextSizeA(f->FontSize, 1e9f, 0.0f, text);

    ui_kit::release_uploaded_fonts(atlas);
    EXPECT_EQ(atlas.TexPixelsAlpha8, nullptr);
    EXPECT_EQ(atlas.TexPixelsRGBA32, nullptr);
    EXPECT_TRUE(atlas.ConfigData.empty());
    EXPECT_TRUE(ui_kit::fonts_built(atlas));
    const ImVec2 after = f->CalcTextSizeA(f->FontSize, 1e9f, 0.0f, text);
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.y, before.y);

    ui_kit::build_fonts(atlas, 1.5f);
    EXPECT_TRUE(ui_kit::fonts_built(atlas, 1.5f));
    EXPECT_NE(atlas.TexPixelsAlpha8, nullptr);
    ImGui::DestroyContext(ctx);
}

TEST(Fonts, GreekAndCyrillicTextDrawsNoFallbackGlyph) {
    ImGuiContext* ctx = ImGui::CreateContext();
    ui_kit::build_fonts(*ImGui::GetIO().Fonts);
    // A Windows user name in an error path, and patch notes in Greek and Cyrillic.
    const char* texts[] = {"C:\\Users\\Пользователь\\Загрузки: нет доступа", "Σημειώσεις έκδοσης: διορθώσεις",
                           "Ёжик, Їжак, Ґанок, Ћирилица, Ѳита"};
    for (const ui_kit::FontSizes& entry : ui_kit::font_table()) {
        if (entry.family == ui_kit::Family::Display) continue; // fixed Latin headings only
        for (float size : entry.sizes) {
            ImFont* f = ui_kit::font(entry.family, size);
            for (const char* text : texts) {
                for (const char* p = text; *p;) {
                    unsigned int c = 0;
                    // Returns the bytes consumed, 2 for a Cyrillic letter, so p lands on the next
                    // character.
                    p += ImTextCharFromUtf8(&c, p, nullptr);
                    // A missing character yields a substitute here. No text contains a question
                    // mark, so a '?' glyph also means a miss.
                    const ImFontGlyph* g = f->FindGlyph(static_cast<ImWchar>(c));
                    EXPECT_TRUE(g != nullptr && g != f->FallbackGlyph && g->Codepoint != '?')
                        << "U+" << std::hex << c << " at " << size;
                }
            }
        }
    }
    ImGui::DestroyContext(ctx);
}

} // namespace
} // namespace launcher
