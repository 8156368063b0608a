/*
 * Turns a baked font atlas into one string of bytes and fills an atlas from such a string, without
 * rasterising. Writer and Reader walk the same layout in the same order: magic, scale, digest of
 * the sources, texture data, custom rectangles, fonts with their glyphs, pixels, and a checksum
 * over all before it. A field added on one side must be added on the other at the same place.
 * Restoring adds the font sources first, since the digest is computed from them, and parses
 * everything into locals before it fills in the atlas.
 */
#include "ui_kit/font_atlas_cache.h"

#include "platform/inflate.h"
#include "ui_kit/fonts.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

namespace launcher::ui_kit {

namespace {

constexpr char MAGIC[8] = {'O', 'R', 'V', 'F', 'O', 'N', 'T', '2'};
constexpr int MAX_TEXTURE_SIDE = 16384;

std::uint32_t crc_of(const void* data, std::size_t size, std::uint32_t crc = 0) {
    return platform::crc32_update(crc, std::span<const char>(static_cast<const char*>(data), size));
}

template <class T> std::uint32_t crc_value(std::uint32_t crc, const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    return crc_of(&value, sizeof value, crc);
}

// Everything the bake reads: each source's options, glyph ranges and face bytes.
std::uint32_t sources_digest(const ImFontAtlas& atlas, float scale) {
    // The order of these calls is part of the digest. Values are hashed by their bytes, so scales
    // of 1.25 and 1.5 give different digests and a copy baked at one is refused at the other.
    std::uint32_t crc = crc_value(0, IMGUI_VERSION_NUM);
    crc = crc_value(crc, scale);
    crc = crc_value(crc, atlas.TexDesiredWidth);
    crc = crc_value(crc, atlas.TexGlyphPadding);
    crc = crc_value(crc, atlas.Flags);
    std::vector<std::pair<const void*, std::uint32_t>> faces; // each face hashed once
    for (const ImFontConfig& c : atlas.ConfigData) {
        for (const auto& value :
             {c.SizePixels, c.GlyphExtraSpacing.x, c.GlyphExtraSpacing.y, c.GlyphOffset.x, c.GlyphOffset.y,
              c.GlyphMinAdvanceX, c.GlyphMaxAdvanceX, c.RasterizerMultiply})
            crc = crc_value(crc, value);
        for (int value : {c.FontNo, c.OversampleH, c.OversampleV, c.PixelSnapH ? 1 : 0, c.MergeMode ? 1 : 0,
                          static_cast<int>(c.FontBuilderFlags), static_cast<int>(c.EllipsisChar)})
            crc = crc_value(crc, value);
        for (const ImWchar* r = c.GlyphRanges; r && *r; ++r)
            crc = crc_value(crc, *r);
        std::uint32_t face = 0;
        // Sizes of one family share one face pointer, so the table's 35 fonts and 17 merged
        // fallbacks need only four faces hashed.
        for (const auto& [data, digest] : faces)
            if (data == c.FontData) face = digest;
        if (!face) {
            // The lowest bit is forced on so that a digest is never 0, which above means the face
            // has not been hashed yet.
            face = crc_of(c.FontData, static_cast<std::size_t>(c.FontDataSize)) | 1u;
            faces.emplace_back(c.FontData, face);
        }
        crc = crc_value(crc, face);
        crc = crc_value(crc, c.FontDataSize);
    }
    return crc;
}

struct Writer {
    std::string out;
    template <class T> void put(const T& v) {
        static_assert(std::is_trivially_copyable_v<T>);
        out.append(reinterpret_cast<const char*>(&v), sizeof v);
    }
    void put_bytes(const void* data, std::size_t n) { out.append(static_cast<const char*>(data), n); }
};

// A read past the end returns a zero or empty value and clears ok, which stays false even if a
// later, shorter read succeeds. Callers can therefore read several fields and check ok once,
// before using them.
struct Reader {
    std::string_view in;
    bool ok = true;
    template <class T> T get() {
        T v{};
        if (in.size() < sizeof v) {
            ok = false;
            return v;
        }
        // Copied rather than cast, because fields follow each other without padding and may lie
        // unaligned.
        std::memcpy(&v, in.data(), sizeof v);
        in.remove_prefix(sizeof v);
        return v;
    }
    std::string_view get_bytes(std::size_t n) {
        if (in.size() < n) {
            ok = false;
            return {};
        }
        // The view points into the input, so it is valid only as long as the caller's bytes are.
        std::string_view v = in.substr(0, n);
        in.remove_prefix(n);
        return v;
    }
};

} // namespace

std::string font_atlas_bytes(const ImFontAtlas& atlas, float scale) {
    // Has to run before release_uploaded_fonts, which drops the pixels and the sources the digest
    // reads; an empty string means there is nothing to keep.
    if (!atlas.IsBuilt() || !atlas.TexPixelsAlpha8) return {};
    Writer w;
    w.put(MAGIC);
    w.put(scale);
    w.put(sources_digest(atlas, scale));
    w.put(atlas.TexWidth);
    w.put(atlas.TexHeight);
    w.put(atlas.TexUvScale);
    w.put(atlas.TexUvWhitePixel);
    w.put(atlas.TexUvLines);
    w.put(atlas.PackIdMouseCursors);
    w.put(atlas.PackIdLines);
    w.put(atlas.CustomRects.Size);
    for (const ImFontAtlasCustomRect& r : atlas.CustomRects) {
        if (r.Font) return {}; // glyphs of a font added by hand: not what build_fonts bakes
        w.put(r);
    }
    w.put(atlas.Fonts.Size);
    for (const ImFont* f : atlas.Fonts) {
        w.put(f->FontSize);
        w.put(f->Ascent);
        w.put(f->Descent);
        w.put(f->FallbackChar);
        w.put(f->EllipsisChar);
        w.put(f->DotChar);
        w.put(f->MetricsTotalSurface);
        w.put(f->Glyphs.Size);
        for (const ImFontGlyph& g : f->Glyphs) {
            // These three are bit fields of one word in the toolkit's glyph, so each is written at
            // a fixed width. With the nine floats a glyph takes 4 + 1 + 1 + 36 = 42 bytes.
            w.put(static_cast<std::uint32_t>(g.Codepoint));
            w.put(static_cast<std::uint8_t>(g.Colored));
            w.put(static_cast<std::uint8_t>(g.Visible));
            for (float v : {g.AdvanceX, g.X0, g.Y0, g.X1, g.Y1, g.U0, g.V0, g.U1, g.V1})
                w.put(v);
        }
    }
    w.put_bytes(atlas.TexPixelsAlpha8,
                static_cast<std::size_t>(atlas.TexWidth) * static_cast<std::size_t>(atlas.TexHeight));
    // The checksum is computed before put appends it, so it covers everything but itself.
    w.put(crc_of(w.out.data(), w.out.size()));
    return std::move(w.out);
}

// Reads just the first 12 bytes; damage further in is found by restore_fonts.
std::optional<float> kept_fonts_scale(std::string_view bytes) {
    Reader r{bytes};
    if (r.get_bytes(sizeof MAGIC) != std::string_view(MAGIC, sizeof MAGIC)) return std::nullopt;
    const auto scale = r.get<float>();
    // Written as a negated comparison so that NaN is refused along with zero and negative scales.
    if (!r.ok || !(scale > 0.0f)) return std::nullopt;
    return scale;
}

bool restore_fonts(ImFontAtlas& atlas, float scale, std::string_view bytes) {
    add_font_sources(atlas, scale);
    // Keeps the subtraction below from wrapping around on a short input.
    if (bytes.size() < sizeof MAGIC + 8) return false;
    const std::string_view body = bytes.substr(0, bytes.size() - sizeof(std::uint32_t));
    std::uint32_t stored = 0;
    std::memcpy(&stored, bytes.data() + body.size(), sizeof stored);
    if (crc_of(body.data(), body.size()) != stored) return false;

    Reader r{body};
    if (r.get_bytes(sizeof MAGIC) != std::string_view(MAGIC, sizeof MAGIC)) return false;
    (void)r.get<float>(); // the digest holds the scale too
    // Checked before any toolkit structure is read: the custom rectangles are stored as raw
    // memory, whose layout belongs to the toolkit version in the digest.
    if (r.get<std::uint32_t>() != sources_digest(atlas, scale)) return false;
    const int width = r.get<int>(), height = r.get<int>();
    if (!r.ok || width <= 0 || height <= 0 || width > MAX_TEXTURE_SIDE || height > MAX_TEXTURE_SIDE)
        return false;
    const auto uv_scale = r.get<ImVec2>();
    const auto white = r.get<ImVec2>();
    const std::string_view lines = r.get_bytes(sizeof atlas.TexUvLines);
    const int pack_cursors = r.get<int>(), pack_lines = r.get<int>();
    const int rects = r.get<int>();
    if (!r.ok || rects < 0 || rects > 64) return false;
    ImVector<ImFontAtlasCustomRect> custom;
    for (int i = 0; i < rects; ++i) {
        custom.push_back(r.get<ImFontAtlasCustomRect>());
        custom.back().Font = nullptr; // a pointer is never taken from a file
    }
    if (r.get<int>() != atlas.Fonts.Size || !r.ok) return false;

    struct Metrics {
        float size, ascent, descent;
        ImWchar fallback, ellipsis, dot;
        int surface;
        ImVector<ImFontGlyph> glyphs;
    };
    std::vector<Metrics> fonts(static_cast<std::size_t>(atlas.Fonts.Size));
    for (Metrics& m : fonts) {
        m.size = r.get<float>();
        m.ascent = r.get<float>();
        m.descent = r.get<float>();
        m.fallback = r.get<ImWchar>();
        m.ellipsis = r.get<ImWchar>();
        m.dot = r.get<ImWchar>();
        m.surface = r.get<int>();
        const int glyphs = r.get<int>();
        // The toolkit's lookup table holds 16-bit glyph indices and reserves 0xFFFF for a missing
        // glyph.
        if (!r.ok || glyphs < 0 || glyphs >= 0xFFFF) return false;
        m.glyphs.reserve(glyphs);
        for (int i = 0; i < glyphs && r.ok; ++i) {
            ImFontGlyph g{};
            const auto codepoint = r.get<std::uint32_t>();
            // The lookup table is as long as the highest codepoint, so this also bounds its size.
            if (codepoint > IM_UNICODE_CODEPOINT_MAX) return false;
            g.Codepoint = codepoint;
            g.Colored = r.get<std::uint8_t>() ? 1 : 0;
            g.Visible = r.get<std::uint8_t>() ? 1 : 0;
            for (float* v : {&g.AdvanceX, &g.X0, &g.Y0, &g.X1, &g.Y1, &g.U0, &g.V0, &g.U1, &g.V1})
                *v = r.get<float>();
            m.glyphs.push_back(g);
        }
    }
    const std::size_t pixel_count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    const std::string_view pixels = r.get_bytes(pixel_count);
    // Leftover bytes mean that the counts and the content disagree. This is the last check: up to
    // here a failure leaves the atlas with its sources added and unbaked.
    if (!r.ok || !r.in.empty()) return false;

    // As the bake leaves it: the texture, then each font's metrics, glyphs and lookup tables.
    atlas.TexPixelsAlpha8 = static_cast<unsigned char*>(IM_ALLOC(pixel_count));
    // The atlas frees this block itself, hence the toolkit's allocator above.
    std::memcpy(atlas.TexPixelsAlpha8, pixels.data(), pixel_count);
    atlas.TexWidth = width;
    atlas.TexHeight = height;
    atlas.TexUvScale = uv_scale;
    atlas.TexUvWhitePixel = white;
    std::memcpy(atlas.TexUvLines, lines.data(), sizeof atlas.TexUvLines);
    atlas.CustomRects = custom;
    atlas.PackIdMouseCursors = pack_cursors;
    atlas.PackIdLines = pack_lines;
    for (int i = 0; i < atlas.Fonts.Size; ++i) {
        ImFont& f = *atlas.Fonts[i];
        Metrics& m = fonts[static_cast<std::size_t>(i)];
        // Resets the metrics, glyphs and atlas pointer, so it comes before they are set.
        f.ClearOutputData();
        f.ContainerAtlas = &atlas;
        f.ConfigData = nullptr;
        f.ConfigDataCount = 0;
        // A font points to its first source and counts those merged into it: two for a
        // proportional font with its fallback, one for a display font.
        for (const ImFontConfig& c : atlas.ConfigData) {
            if (c.DstFont != &f) continue;
            if (!f.ConfigData) f.ConfigData = &c;
            ++f.ConfigDataCount;
        }
        // Already in logical units, as build_fonts measured them before the copy was made: at
        // scale 1.5 size 13 is rasterised at 19.5 but stored as 13. Scaling again here would
        // shrink the text.
        f.FontSize = m.size;
        f.Ascent = m.ascent;
        f.Descent = m.descent;
        f.FallbackChar = m.fallback;
        f.EllipsisChar = m.ellipsis;
        f.DotChar = m.dot;
        f.MetricsTotalSurface = m.surface;
        f.Glyphs.swap(m.glyphs);
        // Needs the glyphs and the fallback character in place, and rebuilds the advances, which
        // are not stored.
        f.BuildLookupTable();
    }
    // Marks the atlas as built, which fonts_built checks, so it is not baked again.
    atlas.TexReady = true;
    return true;
}

} // namespace launcher::ui_kit
