#pragma once
// Calendar documents and banner art as the website serves them.
#include <cstdint>
#include <string>

namespace launcher::testing {

// A schedule of `weeks` weeks: two or three banners and a few events a week, and in `busy_week`
// `busy_cards` character banners whose art is named "art_<week>_<n>".
std::string calendar_document(std::uint32_t weeks = 50, std::uint32_t busy_week = 7, int busy_cards = 12);

// A width × height WebP picture (lossless), its colours shifted by `seed`.
std::string webp_image(int width = 68, int height = 24, int seed = 0);
// A small lossless WebP whose header declares width × height (up to 16384 each) over the pixels of a
// 4 × 4 image: what a hostile host sends to make a decoder allocate what the header says.
std::string webp_declaring(int width, int height);
// A width × height PNG (8-bit RGB) of one colour, deflated at the best level: 4000 × 4000 zeros take
// 46 KB, and 64 MB once decoded to RGBA.
std::string png_of_one_colour(int width, int height, std::uint8_t r = 0, std::uint8_t g = 0,
                              std::uint8_t b = 0);

} // namespace launcher::testing
