// The window background: a faceted gem floating over a receding floor grid, framed by diamond
// rings and drifting shards. The UI darkens the left edge and the bottom, so the weight sits
// centre-right.
#include <cmath>

#include "art.h"

namespace art {
namespace {

float gauss(float d, float r) { return std::exp(-(d * d) / (r * r)); }

struct Scene {
  float w, h;
  V2 gem;         // gem centre
  float gem_hx, gem_hy;
  float horizon;  // y of the floor's horizon
  V2 vanish;      // floor vanishing point
};

void sky(Image& img, const Scene& s) {
  img.over(img.all(), [&](V2 p) {
    const float t = p.y / s.h;
    Rgb c = lerp(rgb8(5, 8, 22), rgb8(12, 19, 46), smoothstep(0.0f, 0.62f, t));
    c = lerp(c, rgb8(4, 6, 16), smoothstep(0.62f, 1.0f, t));
    // Big soft colour pools give the dark field some volume.
    c = c + kPurple * (0.20f * gauss(length(p - V2{s.w * 0.80f, s.h * 0.18f}), s.w * 0.32f));
    c = c + kPurple * (0.10f * gauss(length(p - V2{s.w * 0.30f, s.h * 0.30f}), s.w * 0.25f));
    c = c + kTeal * (0.07f * gauss(length(p - V2{s.gem.x, s.horizon}), s.w * 0.30f));
    return std::pair{c, 1.0f};
  });
}

// Concentric diamond frames around the gem, spaced like a tunnel receding into it.
void rings(Image& img, const Scene& s) {
  for (int i = 0; i < 9; ++i) {
    const float k = 1.45f * std::pow(1.32f, static_cast<float>(i));
    const float hx = s.gem_hx * k, hy = s.gem_hy * k;
    const float fade = std::pow(0.78f, static_cast<float>(i));
    const Rgb col = i % 3 == 2 ? kPurple : kTeal;
    const float width = 1.2f + 0.25f * i;
    img.add(img.clip(s.gem.x, s.gem.y, hx + 40, hy + 40), [&](V2 p) {
      const float d = std::fabs(sd_diamond(p - s.gem, hx, hy));
      // Rings sink behind the floor and thin out towards the left, under the UI.
      const float behind = 1 - smoothstep(s.horizon - 30, s.horizon + 4, p.y);
      const float side = smoothstep(s.w * 0.12f, s.w * 0.55f, p.x);
      const float line = coverage(d - width * 0.5f) * 0.55f + 0.22f * gauss(d, 14.0f + 3.0f * i);
      return col * (line * fade * behind * (0.35f + 0.65f * side));
    });
  }
}

void floor_grid(Image& img, const Scene& s) {
  // Floor plane seen from a camera at unit height: X across, Z into the screen.
  const float kx = 2.6f, kz = 2100.0f;
  img.add({0, static_cast<int>(s.horizon), img.width(), img.height()}, [&](V2 p) {
    const float dy = p.y - s.vanish.y;
    if (dy <= 0.5f) return Rgb{};
    const float rx = p.x - s.vanish.x;
    const float X = rx / dy * kx, Z = kz / dy;
    // World units covered by one pixel, per line family.
    const float fx = std::hypot(kx / dy, rx * kx / (dy * dy)), fz = kz / (dy * dy);

    auto line = [](float u, float foot) {
      const float dist = std::fabs(u - std::round(u)) / foot;  // pixels to the nearest line
      const float half = std::clamp(0.02f / foot, 0.55f, 1.3f);
      // Lines closer than a few pixels apart would shimmer; let them dissolve into haze instead.
      const float resolve = smoothstep(0.30f, 0.10f, foot);
      return coverage(dist - half) * resolve + (1 - resolve) * 0.12f;
    };
    const float g = std::max(line(X, fx), line(Z, fz));
    const float fog = smoothstep(0.0f, 120.0f, dy) * (1 - 0.5f * smoothstep(250.0f, 600.0f, dy));
    const float centre = 0.30f + 0.70f * gauss(rx, s.w * 0.36f);
    Rgb c = lerp(kTeal, kPurple, smoothstep(0.0f, 500.0f, dy) * 0.55f) * (g * fog * centre * 0.42f);
    // The gem's reflection: a soft smear under it.
    const float refl = gauss(rx, s.gem_hx * 0.9f) * gauss(dy, 300.0f);
    c = c + lerp(kTeal, kPurple, 0.6f) * (0.10f * refl);
    return c;
  });
  // Horizon line with a wide bloom, strongest under the gem.
  img.add({0, static_cast<int>(s.horizon - 120), img.width(), static_cast<int>(s.horizon + 120)}, [&](V2 p) {
    const float d = std::fabs(p.y - s.horizon);
    const float across = gauss(p.x - s.vanish.x, s.w * 0.42f);
    return kTeal * ((coverage(d - 0.9f) * 0.8f + 0.25f * gauss(d, 10.0f) + 0.10f * gauss(d, 60.0f)) * across);
  });
}

void gem(Image& img, const Scene& s) {
  const V2 c = s.gem;
  const float hx = s.gem_hx, hy = s.gem_hy;
  // Back glow first, so the facets read as lit from behind.
  img.add(img.clip(c.x, c.y, hx * 3.2f, hy * 2.6f), [&](V2 p) {
    const float d = std::max(sd_diamond(p - c, hx, hy), 0.0f);
    return kPurple * (0.55f * gauss(d, 120.0f)) + kTeal * (0.35f * gauss(d, 34.0f));
  });

  // Four facets split by the diagonals, plus a crown line at the upper third.
  const float crown = c.y - hy * 0.34f;
  img.over(img.clip(c.x, c.y, hx + 2, hy + 2), [&](V2 p) {
    const V2 q = p - c;
    const float cov = coverage(sd_diamond(q, hx, hy));
    if (cov <= 0) return std::pair{Rgb{}, 0.0f};
    const bool left = q.x < 0, top = p.y < crown;
    const float vy = (p.y - (c.y - hy)) / (2 * hy);
    Rgb col;
    if (top)
      col = left ? lerp(rgb8(120, 250, 236), kTeal, vy * 2.2f) : lerp(kTeal, rgb8(28, 120, 150), vy * 2.2f);
    else
      col = left ? lerp(rgb8(58, 84, 214), kPurple, (vy - 0.33f) * 1.5f)
                 : lerp(rgb8(46, 36, 150), rgb8(20, 14, 66), (vy - 0.33f) * 1.5f);
    // Gentle sheen across each facet keeps them from looking flat.
    col = col * (0.92f + 0.16f * std::sin(q.x * 0.011f - q.y * 0.006f));
    return std::pair{col, cov * 0.96f};
  });

  // Facet edges: thin bright strokes from the crown to the tips.
  const V2 top{c.x, c.y - hy}, bottom{c.x, c.y + hy};
  const float crown_half = hx * (1 - std::fabs(crown - c.y) / hy);
  const V2 left{c.x - crown_half, crown}, right{c.x + crown_half, crown};
  const V2 segs[][2] = {{left, right}, {left, bottom}, {right, bottom}, {top, {c.x, crown}},
                        {{c.x, crown}, bottom}, {left, {c.x, crown}}, {right, {c.x, crown}}};
  for (const auto& sg : segs) {
    img.add(img.clip(c.x, c.y, hx + 10, hy + 10), [&](V2 p) {
      const float d = sd_segment(p, sg[0], sg[1]);
      const float inside = coverage(sd_diamond(p - c, hx, hy) + 1);
      return rgb8(210, 255, 250) * ((coverage(d - 0.7f) * 0.35f + 0.06f * gauss(d, 5)) * inside);
    });
  }

  // Rim: teal outline with bloom.
  img.add(img.clip(c.x, c.y, hx + 80, hy + 80), [&](V2 p) {
    const float d = std::fabs(sd_diamond(p - c, hx, hy));
    return kTeal * (coverage(d - 2.2f) * 0.9f + 0.35f * gauss(d, 10.0f) + 0.12f * gauss(d, 36.0f));
  });

  // Gold core floating inside, with its own halo.
  const V2 core{c.x, c.y + hy * 0.08f};
  const float chx = hx * 0.30f, chy = hy * 0.30f;
  img.add(img.clip(core.x, core.y, chx * 4, chy * 4), [&](V2 p) {
    const float d = std::max(sd_diamond(p - core, chx, chy), 0.0f);
    return kGold * (0.40f * gauss(d, 30.0f) + 0.10f * gauss(d, 90.0f));
  });
  img.over(img.clip(core.x, core.y, chx + 2, chy + 2), [&](V2 p) {
    const V2 q = p - core;
    const Rgb col = q.x < 0 ? lerp(rgb8(255, 240, 180), kGold, clamp01((q.y + chy) / (2 * chy)))
                            : lerp(kGold, rgb8(190, 120, 40), clamp01((q.y + chy) / (2 * chy)));
    return std::pair{col, coverage(sd_diamond(q, chx, chy))};
  });
  img.add(img.clip(core.x, core.y, chx * 1.8f, chy * 1.8f), [&](V2 p) {
    const float d = std::fabs(sd_diamond(p - core, chx * 1.45f, chy * 1.45f));
    return kGold * (coverage(d - 0.8f) * 0.7f + 0.12f * gauss(d, 8.0f));
  });
}

// Shards at many depths: far ones tiny and faint, near ones large, soft and bright.
void shards(Image& img, const Scene& s) {
  Rng rng(0x0A11E7);
  const Rgb palette[] = {kTeal, kTeal, kGold, kPurple, rgb8(170, 200, 255)};
  for (int i = 0; i < 200; ++i) {
    const float depth = std::pow(rng.uniform(), 2.2f);  // mostly far
    // Bias to the centre-right and away from the floor's bottom band.
    const float x = s.w * (0.18f + 0.82f * std::sqrt(rng.uniform()));
    const float y = s.h * rng.range(0.03f, 0.80f);
    const float size = 2.0f + 30.0f * depth * depth + 4.0f * depth;
    const float blur = 0.6f + 10.0f * depth * depth;
    const Rgb col = palette[rng.next() % 5];
    const float bright = 0.25f + 0.75f * rng.uniform() * (0.4f + 0.6f * depth);
    const float stretch = rng.range(1.2f, 1.6f);
    if (length(V2{x, y} - s.gem) < s.gem_hy * 1.1f) continue;  // keep the gem's silhouette clean
    const float halo = 6 + size;
    const float reach = size * stretch + blur * 3 + halo * 3;
    img.add(img.clip(x, y, reach, reach), [&](V2 p) {
      const float d = sd_diamond(p - V2{x, y}, size, size * stretch);
      const float body = clamp01(0.5f - d / blur) * (depth > 0.5f ? 0.35f : 0.9f);
      const float rim = depth > 0.5f ? coverage(std::fabs(d) / std::max(1.0f, blur * 0.5f) - 0.8f) * 0.6f : 0.0f;
      return col * ((body + rim + 0.25f * gauss(std::max(d, 0.0f), halo)) * bright);
    });
  }
}

// Horizontal scan sweeps and tick marks: the instrument-panel texture.
void scan_bands(Image& img, const Scene& s) {
  struct Band {
    float y, x0, x1, strength;
    Rgb col;
  };
  const Band bands[] = {
      {s.h * 0.205f, s.w * 0.46f, s.w * 0.98f, 0.9f, kTeal},  {s.h * 0.228f, s.w * 0.70f, s.w * 0.94f, 0.4f, kTeal},
      {s.h * 0.47f, s.w * 0.30f, s.w * 0.52f, 0.7f, kGold},   {s.h * 0.50f, s.w * 0.73f, s.w * 1.00f, 0.8f, kPurple},
      {s.h * 0.335f, s.w * 0.76f, s.w * 0.92f, 0.6f, kGold},  {s.h * 0.12f, s.w * 0.36f, s.w * 0.60f, 0.5f, kTeal},
  };
  for (const Band& b : bands) {
    img.add({0, static_cast<int>(b.y - 40), img.width(), static_cast<int>(b.y + 40)}, [&](V2 p) {
      const float d = std::fabs(p.y - b.y);
      const float along = smoothstep(b.x0, b.x0 + (b.x1 - b.x0) * 0.35f, p.x) * (1 - smoothstep(b.x1 - 60, b.x1, p.x));
      return b.col * ((coverage(d - 0.6f) * 0.6f + 0.12f * gauss(d, 9.0f)) * along * b.strength);
    });
    // Ticks hang off the bright end of each sweep.
    for (int t = 0; t < 7; ++t) {
      const float tx = b.x1 - 40 - t * 22.0f;
      const float th = t % 3 == 0 ? 14.0f : 7.0f;
      img.add(img.clip(tx, b.y + 10, 4, th + 4), [&](V2 p) {
        const float d = sd_segment(p, {tx, b.y + 4}, {tx, b.y + 4 + th});
        return b.col * (coverage(d - 0.7f) * 0.5f * b.strength);
      });
    }
  }
}

void finish(Image& img, const Scene& s) {
  img.over(img.all(), [&](V2 p) {
    // Fine scan lines over everything, then a vignette pulling the corners into the dark.
    const int row = static_cast<int>(p.y);
    const float scan = row % 3 == 0 ? 0.10f : 0.0f;
    const V2 q{(p.x - s.w * 0.58f) / s.w, (p.y - s.h * 0.45f) / s.h};
    const float vig = smoothstep(0.25f, 0.85f, length(q) * 1.25f) * 0.75f;
    return std::pair{kNavyDeep, std::min(1.0f, scan + vig * (1 - scan))};
  });
}

}  // namespace

Image render_hero(int w, int h) {
  Image img(w, h);
  Scene s;
  s.w = static_cast<float>(w);
  s.h = static_cast<float>(h);
  s.gem = {s.w * 0.60f, s.h * 0.37f};
  s.gem_hx = s.h * 0.155f;
  s.gem_hy = s.h * 0.215f;
  s.horizon = s.h * 0.665f;
  s.vanish = {s.gem.x, s.horizon};

  sky(img, s);
  rings(img, s);
  floor_grid(img, s);
  shards(img, s);
  scan_bands(img, s);
  gem(img, s);
  finish(img, s);
  return img;
}

}  // namespace art
