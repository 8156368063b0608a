// The card banner: bold flat shapes from a small set of colours, so it reads at thumbnail size
// and compresses well as PNG. The card crops to a wide strip, so everything important sits in
// the middle band. Calendar banners are the same picture in other colours.
#include <cmath>
#include <iterator>
#include <string_view>

#include "art.h"

namespace art {

namespace {

Rgb lighter(Rgb c, float t) { return lerp(c, rgb8(255, 255, 255), t); }

// FNV-1a: the same name always gives the same look.
std::uint64_t name_hash(std::string_view name) {
  std::uint64_t h = 0xCBF29CE484222325ull;
  for (unsigned char c : name) h = (h ^ c) * 0x100000001B3ull;
  return h;
}

}  // namespace

BannerLook banner_look(std::string_view name) {
  struct Palette {
    Rgb primary, secondary, core;
  };
  static const Palette palettes[] = {
      {kTeal, kPurple, kGold},
      {kGold, rgb8(196, 40, 84), kTeal},
      {rgb8(96, 170, 255), rgb8(32, 64, 190), rgb8(250, 250, 255)},
      {rgb8(255, 128, 64), rgb8(150, 30, 60), kGold},
      {rgb8(120, 248, 170), rgb8(20, 110, 120), rgb8(255, 236, 150)},
      {rgb8(250, 140, 220), rgb8(100, 40, 170), kTeal},
  };
  const std::uint64_t h = name_hash(name);
  const Palette& p = palettes[h % std::size(palettes)];
  BannerLook look;
  look.gem_x = 0.55f + 0.17f * static_cast<float>((h >> 8) % 1000) / 999.0f;
  look.primary = p.primary;
  look.primary_light = lighter(p.primary, 0.45f);
  look.secondary = p.secondary;
  look.secondary_mid = p.secondary * 0.72f;
  look.secondary_dark = p.secondary * 0.5f;
  look.secondary_deep = p.secondary * 0.32f;
  look.core = p.core;
  look.core_light = lighter(p.core, 0.5f);
  for (int i = 0; i < 4; ++i) look.rings[i] = lerp(p.secondary * 0.5f, kNavy, 0.2f + 0.22f * i);
  look.seed = h >> 16;
  return look;
}

Image render_banner(int w, int h, const BannerLook& look) {
  Image img(w, h);
  const float W = static_cast<float>(w), H = static_cast<float>(h);
  const V2 gem{W * look.gem_x, H * 0.50f};
  const float lw = H / 1440.0f;  // line widths were drawn for the launcher's 1440-high banner
  const float ghx = H * 0.25f, ghy = H * 0.33f;

  // Background: diagonal gradient stepped into a few bands.
  img.over(img.all(), [&](V2 p) {
    const float t = clamp01((p.x * 0.6f + p.y) / (W * 0.6f + H));
    const float stepped = std::floor(t * 7) / 6;
    return std::pair{lerp(rgb8(10, 16, 40), rgb8(6, 8, 22), stepped), 1.0f};
  });

  // Concentric diamond rings stepped outward from the gem: a flat "glow".
  const Rgb* ring_cols = look.rings;
  for (int i = 3; i >= 0; --i) {
    const float k = 1.25f + 0.42f * i;
    img.over(img.all(), [&](V2 p) {
      return std::pair{ring_cols[i], coverage(sd_diamond(p - gem, ghx * k, ghy * k))};
    });
  }

  // Diagonal speed stripes cutting across the rings.
  const V2 dir{0.866f, -0.5f}, normal{0.5f, 0.866f};
  for (int i = 0; i < 3; ++i) {
    const float offset = -H * 0.18f + i * H * 0.11f;
    const float half = (i == 1 ? 22.0f : 9.0f) * lw;
    const Rgb col = i == 1 ? look.primary : look.secondary;
    img.over(img.all(), [&](V2 p) {
      const V2 q = p - V2{W * 0.35f, H * 0.62f};
      const float across = dot(q, normal);
      const float along = dot(q, dir);
      const float d = std::fabs(across - offset) - half;
      const float span = (along > -W * 0.20f && along < W * 0.75f) ? 1.0f : 0.0f;
      return std::pair{col, coverage(d) * span * (i == 1 ? 0.9f : 0.7f)};
    });
  }

  // Trail of diamonds leading in from the left, growing towards the gem.
  for (int i = 0; i < 5; ++i) {
    const float t = i / 4.0f;
    const V2 c{W * (0.14f + 0.075f * i), H * 0.5f};
    const float s = H * (0.035f + 0.03f * t);
    const Rgb col = i % 2 ? look.primary : look.core;
    img.over(img.clip(c.x, c.y, s + 2, s * 1.3f + 2), [&](V2 p) {
      const float d = sd_diamond(p - c, s, s * 1.3f);
      return std::pair{col, coverage(i < 3 ? std::fabs(d) - 5.0f * lw : d) * (0.45f + 0.55f * t)};
    });
  }

  // Flat shards scattered on the right, clear of the gem.
  Rng rng(look.seed);
  const Rgb shard_cols[] = {look.primary, look.core, look.secondary, look.primary_light};
  for (int i = 0; i < 26; ++i) {
    const V2 c{W * rng.range(0.42f, 0.98f), H * rng.range(0.14f, 0.86f)};
    const float s = H * rng.range(0.008f, 0.028f);
    const Rgb col = shard_cols[rng.next() % 4];
    if (sd_diamond(c - gem, ghx * 1.25f, ghy * 1.25f) < s * 2) continue;
    const bool hollow = rng.uniform() < 0.4f;
    img.over(img.clip(c.x, c.y, s + 2, s * 1.4f + 2), [&](V2 p) {
      const float d = sd_diamond(p - c, s, s * 1.4f);
      return std::pair{col, coverage(hollow ? std::fabs(d) - 3.0f * lw : d) * 0.85f};
    });
  }

  // The gem: flat facets, a thick teal rim and a gold core.
  const float crown = gem.y - ghy * 0.34f;
  const float crown_half = ghx * (1 - std::fabs(crown - gem.y) / ghy);
  img.over(img.clip(gem.x, gem.y, ghx + 30, ghy + 30), [&](V2 p) {
    const V2 q = p - gem;
    const float d = sd_diamond(q, ghx, ghy);
    const bool left = q.x < 0, top = p.y < crown;
    // Facet boundaries run from the crown corners to the bottom tip.
    const float edge = crown_half * 0.8f * (1 - (p.y - crown) / (gem.y + ghy - crown));
    Rgb col;
    if (top)
      col = left ? look.primary_light : look.primary;
    else if (left)
      col = q.x < -edge ? look.secondary_mid : look.secondary;
    else
      col = q.x > edge ? look.secondary_deep : look.secondary_dark;
    return std::pair{col, coverage(d)};
  });
  img.over(img.clip(gem.x, gem.y, ghx + 30, ghy + 30), [&](V2 p) {
    const float d = std::fabs(sd_diamond(p - gem, ghx + 10 * lw, ghy + 13 * lw)) - 12.0f * lw;
    return std::pair{look.primary, coverage(d)};
  });
  const V2 core{gem.x, gem.y + ghy * 0.08f};
  img.over(img.clip(core.x, core.y, ghx * 0.4f, ghy * 0.4f), [&](V2 p) {
    const V2 q = p - core;
    return std::pair{q.x < 0 ? look.core_light : look.core, coverage(sd_diamond(q, ghx * 0.3f, ghy * 0.3f))};
  });

  // Scan lines: every fourth row a touch darker. Regular rows cost almost nothing in PNG.
  img.over(img.all(), [&](V2 p) {
    return std::pair{kNavyDeep, static_cast<int>(p.y) % 4 == 0 ? 0.18f : 0.0f};
  });
  return img;
}

}  // namespace art
