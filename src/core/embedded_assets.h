#pragma once
// The artwork and fonts compiled into the executable.
#include <cstddef>
#include <cstdint>
#include <span>

namespace launcher::assets {

std::span<const std::uint8_t> app_icon_png();
std::span<const std::uint8_t> hero_jpg();
std::span<const std::uint8_t> banner_png();
std::span<const std::uint8_t> chakra_med_ttf();
std::span<const std::uint8_t> chakra_semi_ttf();
std::span<const std::uint8_t> chakra_bold_ttf();
// Greek and Cyrillic behind the proportional family, which covers Latin only.
std::span<const std::uint8_t> dejavu_sans_ttf();

} // namespace launcher::assets
