#pragma once
// The launcher's font families, baked once at start: one ImFont per (family, size) the screens use.
#include <imgui.h>

#include <span>

namespace launcher::ui_kit {

enum class Family {
    Proportional, // Chakra Petch Medium: all ordinary text
    Semi,         // Chakra Petch SemiBold: semi-bold labels
    Display,      // Chakra Petch Bold: headings and large display text
};

struct FontSizes {
    Family family;
    std::span<const float> sizes;
};

// Every size each family is baked at. A screen that needs a new size adds it here.
std::span<const FontSizes> font_table();

// The characters beyond ASCII that the launcher's texts use (• › — × … ↗ and friends).
const ImWchar* launcher_glyph_ranges();

// Greek and Cyrillic, merged from a fallback face into every proportional and semi-bold font.
const ImWchar* fallback_glyph_ranges();

// Adds every font of the table to `atlas` from the embedded faces. Proportional 13 becomes the
// atlas's first font, so plain ImGui text uses Chakra Petch Medium. At a display scale the glyphs
// are rasterised `scale` times as large, while sizes and metrics stay in logical units.
void build_fonts(ImFontAtlas& atlas, float scale = 1.0f);

// What build_fonts starts with: every face of the table added to an emptied `atlas`, nothing baked
// (an atlas restored from a kept copy, ui_kit/font_atlas_cache.h, fills in the rest).
void add_font_sources(ImFontAtlas& atlas, float scale);

// True when build_fonts last baked into `atlas`, at `scale`, and the atlas still holds those fonts:
// an atlas baked ahead (on a thread, while the window came up) is not baked again.
bool fonts_built(const ImFontAtlas& atlas, float scale = 1.0f);

// The renderer's device objects (shaders, buffers and the font texture) for the current context,
// or its font texture alone, with the texture made straight from the atlas's coverage where the
// GL can swizzle (ui_kit/textures.h, store_as_coverage): the RGBA copy the renderer would make and
// upload is four times the bytes, which a software renderer takes in before the first frame. The
// renderer's own upload elsewhere. The current context's atlas must be baked.
bool create_renderer_objects();
bool create_fonts_texture();

// Once the renderer has uploaded the atlas of `atlas` (its texture `TexID`): the texture kept as
// coverage alone where the GL can, and the atlas's CPU copies dropped (the pixels in both forms,
// the faces' bytes it copied, one per font). What draws needs stays (glyphs, sizes); baking again
// (build_fonts, a new scale) adds the faces anew. Not between NewFrame and Render.
void release_uploaded_fonts(ImFontAtlas& atlas);

// The baked font of that family closest to `size`; the atlas's default font before build_fonts.
ImFont* font(Family family, float size);

} // namespace launcher::ui_kit
