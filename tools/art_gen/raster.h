// Small float rasteriser for the generated artwork: signed-distance shapes with analytic coverage,
// premultiplied RGBA pixels, and a deterministic random source so every run writes the same bytes.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace art {

struct Rgb {
  float r = 0, g = 0, b = 0;
};
inline Rgb operator+(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
inline Rgb operator-(Rgb a, Rgb b) { return {a.r - b.r, a.g - b.g, a.b - b.b}; }
inline Rgb operator*(Rgb a, float k) { return {a.r * k, a.g * k, a.b * k}; }
inline Rgb operator*(Rgb a, Rgb b) { return {a.r * b.r, a.g * b.g, a.b * b.b}; }
inline Rgb lerp(Rgb a, Rgb b, float t) { return a + (b - a) * t; }
constexpr Rgb rgb8(int r, int g, int b) { return {r / 255.0f, g / 255.0f, b / 255.0f}; }

inline float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
inline float smoothstep(float e0, float e1, float x) {
  float t = clamp01((x - e0) / (e1 - e0));
  return t * t * (3 - 2 * t);
}
// Coverage of a pixel by the inside of a distance field, d in pixels (negative inside).
inline float coverage(float d) { return clamp01(0.5f - d); }

struct V2 {
  float x = 0, y = 0;
};
inline V2 operator+(V2 a, V2 b) { return {a.x + b.x, a.y + b.y}; }
inline V2 operator-(V2 a, V2 b) { return {a.x - b.x, a.y - b.y}; }
inline V2 operator*(V2 a, float k) { return {a.x * k, a.y * k}; }
inline float dot(V2 a, V2 b) { return a.x * b.x + a.y * b.y; }
inline float length(V2 a) { return std::sqrt(dot(a, a)); }

// Exact distance to a rhombus with half-extents (hx, hy) centred on the origin.
inline float sd_diamond(V2 p, float hx, float hy) {
  p = {std::fabs(p.x), std::fabs(p.y)};
  const V2 b{hx, hy};
  const float h = std::clamp(((b.x - 2 * p.x) * b.x - (b.y - 2 * p.y) * b.y) / dot(b, b), -1.0f, 1.0f);
  const V2 q = p - V2{0.5f * b.x * (1 - h), 0.5f * b.y * (1 + h)};
  const float side = p.x * b.y + p.y * b.x - b.x * b.y;
  return length(q) * (side < 0 ? -1.0f : 1.0f);
}

inline float sd_segment(V2 p, V2 a, V2 b) {
  const V2 pa = p - a, ba = b - a;
  const float h = clamp01(dot(pa, ba) / dot(ba, ba));
  return length(pa - ba * h);
}

inline float sd_round_box(V2 p, float hx, float hy, float r) {
  const V2 q{std::fabs(p.x) - hx + r, std::fabs(p.y) - hy + r};
  const V2 outside{std::max(q.x, 0.0f), std::max(q.y, 0.0f)};
  return length(outside) + std::min(std::max(q.x, q.y), 0.0f) - r;
}

// xorshift64*: tiny, fast, and identical on every platform.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : s_(seed ? seed : 0x9E3779B97F4A7C15ull) {}
  std::uint64_t next() {
    s_ ^= s_ >> 12;
    s_ ^= s_ << 25;
    s_ ^= s_ >> 27;
    return s_ * 0x2545F4914F6CDD1Dull;
  }
  float uniform() { return static_cast<float>(next() >> 40) / static_cast<float>(1ull << 24); }
  float range(float lo, float hi) { return lo + (hi - lo) * uniform(); }

 private:
  std::uint64_t s_;
};

// Stateless hash noise for grain: the same pixel always gets the same value.
inline float hash01(int x, int y, std::uint32_t seed) {
  std::uint32_t h = static_cast<std::uint32_t>(x) * 0x8DA6B343u ^ static_cast<std::uint32_t>(y) * 0xD8163841u ^
                    seed * 0xCB1AB31Fu;
  h ^= h >> 13;
  h *= 0x5BD1E995u;
  h ^= h >> 15;
  return static_cast<float>(h & 0xFFFFFFu) / static_cast<float>(0x1000000u);
}

struct Box {
  int x0, y0, x1, y1;  // half-open
};

class Image {
 public:
  Image(int w, int h) : w_(w), h_(h), c_(static_cast<size_t>(w) * h), a_(static_cast<size_t>(w) * h, 0.0f) {}
  int width() const { return w_; }
  int height() const { return h_; }
  Rgb& color(int x, int y) { return c_[static_cast<size_t>(y) * w_ + x]; }
  float& alpha(int x, int y) { return a_[static_cast<size_t>(y) * w_ + x]; }

  Box clip(float cx, float cy, float rx, float ry) const {
    return {std::max(0, static_cast<int>(std::floor(cx - rx))), std::max(0, static_cast<int>(std::floor(cy - ry))),
            std::min(w_, static_cast<int>(std::ceil(cx + rx)) + 1),
            std::min(h_, static_cast<int>(std::ceil(cy + ry)) + 1)};
  }

  // fn(V2 pixel_centre) -> {colour, opacity}; composited "over".
  template <class Fn>
  void over(Box box, Fn fn) {
    for (int y = box.y0; y < box.y1; ++y)
      for (int x = box.x0; x < box.x1; ++x) {
        auto [col, o] = fn(V2{x + 0.5f, y + 0.5f});
        if (o <= 0) continue;
        Rgb& c = color(x, y);
        c = c * (1 - o) + col * o;
        float& a = alpha(x, y);
        a = a * (1 - o) + o;
      }
  }

  // fn(V2 pixel_centre) -> light to add; glows never change coverage.
  template <class Fn>
  void add(Box box, Fn fn) {
    for (int y = box.y0; y < box.y1; ++y)
      for (int x = box.x0; x < box.x1; ++x) color(x, y) = color(x, y) + fn(V2{x + 0.5f, y + 0.5f});
  }

  Box all() const { return {0, 0, w_, h_}; }

  // 8-bit output. A soft shoulder keeps stacked glows from clipping flat, and a sub-LSB dither
  // hides banding in the long dark gradients.
  std::vector<std::uint8_t> to_bytes(int channels, float dither, std::uint32_t seed) const {
    std::vector<std::uint8_t> out(static_cast<size_t>(w_) * h_ * channels);
    auto shoulder = [](float v) {
      const float knee = 0.82f;
      if (v <= knee) return std::max(v, 0.0f);
      return knee + (1 - knee) * (1 - std::exp(-(v - knee) / (1 - knee)));
    };
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x) {
        const size_t i = static_cast<size_t>(y) * w_ + x;
        const float a = a_[i];
        Rgb c = c_[i];
        if (channels == 4 && a > 0) c = c * (1.0f / a);
        const float n = dither * (hash01(x, y, seed) - 0.5f);
        const float v[3] = {shoulder(c.r), shoulder(c.g), shoulder(c.b)};
        for (int k = 0; k < 3; ++k)
          out[i * channels + k] = static_cast<std::uint8_t>(std::clamp(v[k] * 255.0f + 0.5f + n, 0.0f, 255.0f));
        if (channels == 4) out[i * 4 + 3] = static_cast<std::uint8_t>(std::clamp(a * 255.0f + 0.5f, 0.0f, 255.0f));
      }
    return out;
  }

 private:
  int w_, h_;
  std::vector<Rgb> c_;
  std::vector<float> a_;
};

}  // namespace art
