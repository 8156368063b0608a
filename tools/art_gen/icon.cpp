// The app icon, drawn from its shapes at every requested size so small sizes stay crisp.
#include <algorithm>
#include <cmath>

#include "art.h"

namespace art {
namespace {

struct Sample {
  Rgb c;  // premultiplied
  float a = 0;
  void over(Rgb col, float o) {
    c = c * (1 - o) + col * o;
    a = a * (1 - o) + o;
  }
};

// p in icon units: [-1, 1] across the whole bitmap. unit = icon units per sample, so edges
// resolve to about one sample and the supersampling does the filtering.
Sample shade(V2 p, float unit, float px_units) {
  Sample s;
  const float plate = sd_round_box(p, 0.94f, 0.94f, 0.34f);
  const float plate_cov = coverage(plate / unit);
  if (plate_cov <= 0) return s;

  const float t = clamp01((p.y + 1) * 0.5f);
  Rgb base = lerp(rgb8(20, 30, 64), kNavyDeep, t);
  // Glow pooled under the gem, clipped to the plate.
  const float gem = sd_diamond(p, 0.58f, 0.72f);
  base = base + kTeal * (0.22f * std::exp(-std::pow(std::max(gem, 0.0f) / 0.22f, 2.0f)));
  base = base + kPurple * (0.18f * std::exp(-dot(p - V2{0.0f, 0.55f}, p - V2{0.0f, 0.55f}) / 0.35f));
  s.over(base, plate_cov);

  // A faint rim keeps the plate readable against dark taskbars.
  const float rim_w = std::max(0.035f, 0.9f * px_units);
  s.over(lerp(kTeal, kPurple, t) * 0.9f, 0.35f * coverage((std::fabs(plate + rim_w) - rim_w * 0.5f) / unit) * plate_cov);

  // Teal outline, at least about a pixel wide at 16 px.
  const float stroke = std::max(0.11f, 1.25f * px_units);
  const Rgb teal_lit = lerp(kTeal, rgb8(190, 255, 248), clamp01(0.45f - p.y * 0.6f - p.x * 0.3f));
  s.over(teal_lit, coverage((std::fabs(gem) - stroke * 0.5f) / unit));

  // Gold core, split into a lit and a shaded facet along the vertical axis.
  const float core = sd_diamond(p, 0.25f, 0.32f);
  const Rgb gold = p.x < 0 ? lerp(kGold, rgb8(255, 236, 170), 0.35f) : kGold * 0.86f;
  s.over(gold, coverage(core / unit));
  return s;
}

}  // namespace

Image render_icon(int size) {
  Image img(size, size);
  constexpr int kSub = 5;
  const float px_units = 2.0f / size;
  const float unit = px_units / kSub;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      Rgb c;
      float a = 0;
      for (int j = 0; j < kSub; ++j)
        for (int i = 0; i < kSub; ++i) {
          const V2 p{(x + (i + 0.5f) / kSub) * px_units - 1, (y + (j + 0.5f) / kSub) * px_units - 1};
          const Sample s = shade(p, unit, px_units);
          c = c + s.c;
          a += s.a;
        }
      img.color(x, y) = c * (1.0f / (kSub * kSub));
      img.alpha(x, y) = a / (kSub * kSub);
    }
  return img;
}

}  // namespace art
