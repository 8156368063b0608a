#include "ui_kit/fonts.h"

#include "core/embedded_assets.h"
#include "ui_kit/textures.h"

#include <imgui_impl_opengl3.h>

#include <array>
#include <cmath>
#include <vector>

namespace launcher::ui_kit {

namespace {

constexpr std::array PROPORTIONAL_SIZES = {13.0f, 10.0f, 10.5f, 11.0f, 11.5f, 12.0f, 12.5f, 14.0f};
constexpr std::array SEMI_SIZES = {9.5f, 10.0f, 10.5f, 11.0f, 11.5f, 12.0f, 12.5f, 13.5f, 14.5f};
constexpr std::array DISPLAY_SIZES = {8.5f,  9.0f,  9.5f,  10.0f, 10.5f, 11.0f, 11.5f, 12.0f, 12.5f,
                                      13.0f, 13.5f, 15.5f, 16.0f, 17.0f, 18.0f, 19.0f, 21.0f, 26.0f};

const std::array<FontSizes, 3> FONT_TABLE = {{
    {Family::Proportional, PROPORTIONAL_SIZES},
    {Family::Semi, SEMI_SIZES},
    {Family::Display, DISPLAY_SIZES},
}};

// At one pixel size DejaVu Sans draws larger than Chakra Petch (capitals 16 %, lower case 23 %);
// this scale sits between the two so mixed text keeps one size.
constexpr float FALLBACK_SCALE = 0.84f;

struct BakedFont {
    Family family;
    float size;
    ImFont* font;
};
std::vector<BakedFont> g_baked;
const ImFontAtlas* g_baked_atlas = nullptr;
float g_baked_scale = 0.0f;

std::span<const std::uint8_t> face_of(Family f) {
    switch (f) {
    case Family::Proportional:
        return assets::chakra_med_ttf();
    case Family::Semi:
        return assets::chakra_semi_ttf();
    case Family::Display:
        return assets::chakra_bold_ttf();
    }
    return {};
}

} // namespace

std::span<const FontSizes> font_table() {
    return FONT_TABLE;
}

const ImWchar* launcher_glyph_ranges() {
    static const ImWchar ranges[] = {
        0x0020, 0x00FF, // Basic Latin + Latin-1 (×, ·, «»)
        0x0100, 0x017F, // Latin Extended-A
        0x2000, 0x206F, // General Punctuation (— • … ›)
        0x2190, 0x21FF, // Arrows
        0x2212, 0x2212, // minus sign
        0x25A0, 0x25FF, // Geometric shapes
        0,
    };
    return ranges;
}

const ImWchar* fallback_glyph_ranges() {
    static const ImWchar ranges[] = {
        0x0370, 0x03FF, // Greek and Coptic
        0x0400, 0x052F, // Cyrillic + Cyrillic Supplement
        0,
    };
    return ranges;
}

namespace {

// A font baked at `scale` times its size, measured again in logical units: it lays text out as the
// font of its size does, while each glyph carries `scale` texels per unit for a framebuffer as dense.
void measure_in_logical_units(ImFont& f, float scale) {
    const float k = 1.0f / scale;
    f.FontSize *= k;
    f.Ascent *= k;
    f.Descent *= k;
    for (ImFontGlyph& g : f.Glyphs) {
        g.X0 *= k;
        g.Y0 *= k;
        g.X1 *= k;
        g.Y1 *= k;
        g.AdvanceX *= k;
    }
    f.BuildLookupTable(); // advances by character and the fallback's
}

} // namespace

void add_font_sources(ImFontAtlas& atlas, float scale) {
    if (!(scale > 0.0f)) scale = 1.0f;
    g_baked.clear();
    g_baked_atlas = &atlas;
    g_baked_scale = scale;
    atlas.Clear();
    for (const FontSizes& entry : FONT_TABLE) {
        auto face = face_of(entry.family);
        for (float size : entry.sizes) {
            ImFontConfig cfg;
            // Taken as the atlas's own, it keeps the embedded bytes instead of a copy per font
            // (17 of the fallback face alone); marked as not its own once added, so it never frees them.
            cfg.FontDataOwnedByAtlas = true;
            cfg.OversampleH = 2;
            cfg.OversampleV = 1;
            cfg.PixelSnapH = false;
            ImFont* f = atlas.AddFontFromMemoryTTF(const_cast<std::uint8_t*>(face.data()),
                                                   static_cast<int>(face.size()), size * scale, &cfg,
                                                   launcher_glyph_ranges());
            if (!f) continue;
            atlas.ConfigData.back().FontDataOwnedByAtlas = false;
            g_baked.push_back({entry.family, size, f});
            // Ordinary text and the semi-bold status and failure lines may carry a user name or a
            // patch note in Greek or Cyrillic, which Chakra Petch lacks. Display texts are fixed
            // Latin headings and stay as they are.
            if (entry.family != Family::Display) {
                auto fallback = assets::dejavu_sans_ttf();
                ImFontConfig merge = cfg;
                merge.MergeMode = true;
                merge.OversampleH = 1; // rare text: half the atlas room, a little less crisp
                if (atlas.AddFontFromMemoryTTF(
                        const_cast<std::uint8_t*>(fallback.data()), static_cast<int>(fallback.size()),
                        size * scale * FALLBACK_SCALE, &merge, fallback_glyph_ranges()))
                    atlas.ConfigData.back().FontDataOwnedByAtlas = false;
            }
        }
    }
}

void build_fonts(ImFontAtlas& atlas, float scale) {
    add_font_sources(atlas, scale);
    atlas.Build();
    if (scale > 0.0f && scale != 1.0f)
        for (ImFont* f : atlas.Fonts)
            measure_in_logical_units(*f, scale);
}

bool fonts_built(const ImFontAtlas& atlas, float scale) {
    if (!(scale > 0.0f)) scale = 1.0f;
    return &atlas == g_baked_atlas && scale == g_baked_scale && !g_baked.empty() && atlas.IsBuilt() &&
           atlas.Fonts[0] == g_baked.front().font;
}

namespace {

// Runs the renderer's `make` over a stand-in atlas of one white texel, then fills the texture it
// made from the real atlas's coverage and hands it to that atlas.
bool make_with_coverage(bool (*make)()) {
    ImGuiIO& io = ImGui::GetIO();
    ImFontAtlas& atlas = *io.Fonts;
    unsigned char* alpha = nullptr;
    int width = 0, height = 0;
    atlas.GetTexDataAsAlpha8(&alpha, &width, &height);
    if (!alpha || atlas.TexPixelsRGBA32 || !can_store_as_coverage()) return make();
    ImFontAtlas stand_in;
    stand_in.TexPixelsRGBA32 = static_cast<unsigned int*>(IM_ALLOC(sizeof(unsigned int)));
    *stand_in.TexPixelsRGBA32 = 0xFFFFFFFFu;
    stand_in.TexWidth = stand_in.TexHeight = 1;
    io.Fonts = &stand_in;
    const bool made = make();
    io.Fonts = &atlas;
    atlas.SetTexID(stand_in.TexID);
    if (!made || !atlas.TexID) return made;
    if (store_as_coverage(atlas.TexID, alpha, width, height)) return true;
    // The GL refused the one channel after all: the RGBA texture, as the renderer makes it.
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    return ImGui_ImplOpenGL3_CreateFontsTexture();
}

} // namespace

bool create_renderer_objects() {
    return make_with_coverage(ImGui_ImplOpenGL3_CreateDeviceObjects);
}

bool create_fonts_texture() {
    return make_with_coverage(ImGui_ImplOpenGL3_CreateFontsTexture);
}

void release_uploaded_fonts(ImFontAtlas& atlas) {
    // Uploaded as coverage already where there is no RGBA copy.
    if (atlas.TexPixelsAlpha8 && atlas.TexPixelsRGBA32 && atlas.TexID)
        (void)store_as_coverage(atlas.TexID, atlas.TexPixelsAlpha8, atlas.TexWidth, atlas.TexHeight);
    atlas.ClearTexData();
    atlas.ClearInputData();
}

ImFont* font(Family family, float size) {
    ImFont* best = nullptr;
    float best_diff = 1e9f;
    for (const BakedFont& b : g_baked) {
        if (b.family != family) continue;
        float d = std::fabs(b.size - size);
        if (d < best_diff) {
            best_diff = d;
            best = b.font;
        }
    }
    if (best) return best;
    ImGuiIO& io = ImGui::GetIO();
    return io.Fonts->Fonts.empty() ? nullptr : io.Fonts->Fonts[0];
}

} // namespace launcher::ui_kit
