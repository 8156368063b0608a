#pragma once
// Decodes PNG, JPEG and WebP (detected from the data) into 8-bit RGBA.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace launcher::platform {

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels; // width * height * 4, unmultiplied
};

std::optional<RgbaImage> decode_image(std::span<const std::uint8_t> bytes);

} // namespace launcher::platform
