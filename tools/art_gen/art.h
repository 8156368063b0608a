// The pictures art_gen draws, and the container formats it writes and checks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "raster.h"

namespace art {

inline const Rgb kTeal = rgb8(44, 229, 212);
inline const Rgb kGold = rgb8(245, 196, 81);
inline const Rgb kPurple = rgb8(124, 58, 237);
inline const Rgb kNavy = rgb8(9, 14, 32);
inline const Rgb kNavyDeep = rgb8(4, 7, 18);

Image render_hero(int w, int h);
Image render_banner(int w, int h);
Image render_icon(int size);  // premultiplied RGBA, transparent outside the rounded square

// An icon file whose entries are whole PNG streams, one per square size.
std::vector<std::uint8_t> pack_ico(const std::vector<int>& sizes, const std::vector<std::vector<std::uint8_t>>& pngs);

bool check_assets(const std::string& dir);

}  // namespace art
