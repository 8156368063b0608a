// The card banner: bold flat shapes from a small set of colours, so it reads at thumbnail size
// and compresses well as PNG. The card crops to a wide strip, so everything important sits in
// the middle band.
#include <cmath>

#include "art.h"

namespace art {

Image render_banner(int w, int h) {
  Image img(w, h);
  const float W = static_cast<float>(w), H = static_cast<float>(h);
  const V2 gem{W * 0.62f, H * 0.50f};
  const float ghx = H * 0.25f, ghy = H * 0.33f;

  // Background: diagonal gradient stepped into a few bands.
  img.over(img.all(), [&](V2 p) {
    const float t = clamp01((p.x * 0.6f + p.y) / (W * 0.6f + H));
    const float stepped = std::floor(t * 7) / 6;
    return std::pair{lerp(rgb8(10, 16, 40), rgb8(6, 8, 22), stepped), 1.0f};
  });

  // Concentric diamond rings stepped outward from the gem: a flat "glow".
  const Rgb ring_cols[] = {rgb8(58, 30, 120), rgb8(40, 24, 92), rgb8(28, 22, 70), rgb8(18, 20, 52)};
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
    const float half = i == 1 ? 22.0f : 9.0f;
    const Rgb col = i == 1 ? kTeal : kPurple;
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
    const Rgb col = i % 2 ? kTeal : kGold;
    img.over(img.clip(c.x, c.y, s + 2, s * 1.3f + 2), [&](V2 p) {
      const float d = sd_diamond(p - c, s, s * 1.3f);
      return std::pair{col, coverage(i < 3 ? std::fabs(d) - 5.0f : d) * (0.45f + 0.55f * t)};
    });
  }

  // Flat shards scattered on the right, clear of the gem.
  Rng rng(0xBA77E5);
  const Rgb shard_cols[] = {kTeal, kGold, kPurple, rgb8(120, 246, 232)};
  for (int i = 0; i < 26; ++i) {
    const V2 c{W * rng.range(0.42f, 0.98f), H * rng.range(0.14f, 0.86f)};
    const float s = H * rng.range(0.008f, 0.028f);
    const Rgb col = shard_cols[rng.next() % 4];
    if (sd_diamond(c - gem, ghx * 1.25f, ghy * 1.25f) < s * 2) continue;
    const bool hollow = rng.uniform() < 0.4f;
    img.over(img.clip(c.x, c.y, s + 2, s * 1.4f + 2), [&](V2 p) {
      const float d = sd_diamond(p - c, s, s * 1.4f);
      return std::pair{col, coverage(hollow ? std::fabs(d) - 3.0f : d) * 0.85f};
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
      col = left ? rgb8(120, 246, 232) : kTeal;
    else if (left)
      col = q.x < -edge ? rgb8(64, 44, 170) : kPurple;
    else
      col = q.x > edge ? rgb8(26, 22, 80) : rgb8(40, 34, 120);
    return std::pair{col, coverage(d)};
  });
  img.over(img.clip(gem.x, gem.y, ghx + 30, ghy + 30), [&](V2 p) {
    const float d = std::fabs(sd_diamond(p - gem, ghx + 10, ghy + 13)) - 12.0f;
    return std::pair{kTeal, coverage(d)};
  });
  const V2 core{gem.x, gem.y + ghy * 0.08f};
  img.over(img.clip(core.x, core.y, ghx * 0.4f, ghy * 0.4f), [&](V2 p) {
    const V2 q = p - core;
    return std::pair{q.x < 0 ? rgb8(255, 226, 140) : kGold, coverage(sd_diamond(q, ghx * 0.3f, ghy * 0.3f))};
  });

  // Scan lines: every fourth row a touch darker. Regular rows cost almost nothing in PNG.
  img.over(img.all(), [&](V2 p) {
    return std::pair{kNavyDeep, static_cast<int>(p.y) % 4 == 0 ? 0.18f : 0.0f};
  });
  return img;
}

}  // namespace art
