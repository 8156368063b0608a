#include "app/early_start.h"
#include "core/embedded_assets.h"
#include "platform/files.h"
#include "support/temp_dir.h"
#include "ui_kit/font_atlas_cache.h"
#include "ui_kit/fonts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace launcher {
namespace {

TEST(EarlyStart, HandsOverWhatItsThreadsMade) {
    EarlyStart early;
    early.decode({assets::hero_jpg()}, true);
    early.decode({assets::app_icon_png()}, false);
    early.bake_fonts(1.0f);

    const platform::RgbaImage* hero = early.image(assets::hero_jpg());
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(hero->width, 2376);
    EXPECT_EQ(hero->pixels, platform::decode_image(assets::hero_jpg())->pixels);
    ASSERT_NE(early.image(assets::app_icon_png()), nullptr);
    EXPECT_EQ(early.image(assets::app_icon_png())->width, 192);
    // Bytes it was not given are not mistaken for others (the window decodes those itself).
    EXPECT_EQ(early.image(assets::banner_png()), nullptr);
    EXPECT_EQ(early.image(assets::hero_jpg().first(100)), nullptr);
    early.keep_at(assets::app_icon_png(), {10, 10}); // decoded whole already: stays whole
    EXPECT_EQ(early.image(assets::app_icon_png())->width, 192);

    // A picture told the pixels it is drawn at is kept at just those, as the covering decode cuts it.
    early.decode({assets::banner_png()}, true);
    early.keep_at(assets::banner_png(), {302, 138});
    early.keep_at(assets::banner_png(), {1000, 1000}); // the first size told holds
    const platform::RgbaImage* banner = early.image(assets::banner_png());
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(std::pair(banner->width, banner->height), std::pair(302, 138));
    EXPECT_EQ(banner->pixels, platform::decode_image_covering(assets::banner_png(), {302, 138})->pixels);

    // The atlas baked on the thread is taken as baked by a context that borrows it.
    std::unique_ptr<ImFontAtlas> atlas = early.take_fonts();
    ASSERT_NE(atlas, nullptr);
    ImGuiContext* ctx = ImGui::CreateContext(atlas.get());
    EXPECT_TRUE(ui_kit::fonts_built(*ImGui::GetIO().Fonts, 1.0f));
    EXPECT_EQ(ui_kit::font(ui_kit::Family::Proportional, 13.0f), atlas->Fonts[0]);
    ImGui::DestroyContext(ctx);
}

// Baked ahead at a guess, the fonts come at the scale the display then turns out to have, and the
// copy kept for the next start names that scale.
TEST(EarlyStart, FontsBakedAheadEndAtTheScaleKnownLater) {
    const testing::TempDir dir;
    const std::filesystem::path cache = dir.path() / "build" / "font-atlas.cache";
    for (const float display : {1.5f, 1.5f, 1.0f}) {
        SCOPED_TRACE(display);
        EarlyStart early;
        early.bake_fonts_ahead(1.0f, cache);
        early.fonts_scale_known(display);
        std::unique_ptr<ImFontAtlas> atlas = early.take_fonts();
        ASSERT_NE(atlas, nullptr);
        EXPECT_TRUE(ui_kit::fonts_built(*atlas, display));
        std::optional<std::string> kept;
        for (int i = 0; i < 500 && (!kept || ui_kit::kept_fonts_scale(*kept) != display); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10)); // written after the hand-over
            kept = platform::read_file_text(cache);
        }
        ASSERT_TRUE(kept.has_value());
        EXPECT_EQ(ui_kit::kept_fonts_scale(*kept), display);
    }
}

TEST(EarlyStart, FontsAreBakedAgainWhereTheBakedOnesDoNotFit) {
    ImFontAtlas baked;
    ui_kit::build_fonts(baked, 1.0f);
    EXPECT_TRUE(ui_kit::fonts_built(baked, 1.0f));
    EXPECT_FALSE(ui_kit::fonts_built(baked, 2.0f)) << "another display scale";
    ImFontAtlas other;
    EXPECT_FALSE(ui_kit::fonts_built(other, 1.0f)) << "an atlas nobody baked into";
    baked.Clear();
    EXPECT_FALSE(ui_kit::fonts_built(baked, 1.0f)) << "an atlas emptied since";
    EarlyStart nothing_started;
    EXPECT_EQ(nothing_started.take_fonts(), nullptr);
}

} // namespace
} // namespace launcher
