// The pictures art_gen draws, and the container formats it writes and checks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "raster.h"

namespace art {

inline const Rgb kTeal = rgb8(44, 229, 212);
inline const Rgb kGold = rgb8(245, 196, 81);
inline const Rgb kPurple = rgb8(124, 58, 237);
inline const Rgb kNavy = rgb8(9, 14, 32);
inline const Rgb kNavyDeep = rgb8(4, 7, 18);

// What varies between banner pictures: where the gem sits, the colours, the scatter of shards.
// The defaults are the launcher's own card banner.
struct BannerLook {
  float gem_x = 0.62f;  // the gem's centre, as a share of the width
  Rgb primary = kTeal, primary_light = rgb8(120, 246, 232);
  Rgb secondary = kPurple, secondary_mid = rgb8(64, 44, 170), secondary_dark = rgb8(40, 34, 120),
      secondary_deep = rgb8(26, 22, 80);
  Rgb core = kGold, core_light = rgb8(255, 226, 140);
  Rgb rings[4] = {rgb8(58, 30, 120), rgb8(40, 24, 92), rgb8(28, 22, 70), rgb8(18, 20, 52)};
  std::uint64_t seed = 0xBA77E5;
};
// The look of a calendar banner's art, derived from its name.
BannerLook banner_look(std::string_view name);

Image render_hero(int w, int h);
Image render_banner(int w, int h, const BannerLook& look = {});
Image render_icon(int size);  // premultiplied RGBA, transparent outside the rounded square

// An icon file whose entries are whole PNG streams, one per square size.
std::vector<std::uint8_t> pack_ico(const std::vector<int>& sizes, const std::vector<std::vector<std::uint8_t>>& pngs);

bool check_assets(const std::string& dir);

}  // namespace art
