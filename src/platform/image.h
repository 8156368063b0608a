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

struct ImageSize {
    int width = 0;
    int height = 0;

    std::uint64_t rgba_bytes() const {
        return static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4u;
    }
};

// No side of an image the launcher shows comes near this (banner art is 680 × 240); a header that
// declares more is refused before a pixel is decoded, since the decoders allocate what it declares.
inline constexpr int MAX_IMAGE_SIDE = 4096;

// The size the image's header declares, read without decoding; nothing when the data is not a
// PNG, JPEG or WebP image or the header is unreadable.
std::optional<ImageSize> read_image_size(std::span<const std::uint8_t> bytes);

// Nothing when the data does not decode or its header declares a side beyond MAX_IMAGE_SIDE. At
// its peak a decode holds about twice rgba_bytes() of the declared size (JPEG and PNG: the
// decoder's buffer and the copy).
std::optional<RgbaImage> decode_image(std::span<const std::uint8_t> bytes);

} // namespace launcher::platform
