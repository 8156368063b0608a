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

// What a frame of `frame`'s shape shows of the image when the image covers it (the middle, cut to
// the frame's shape), reduced to `frame`'s size when larger, never enlarged: all of it that is drawn
// there, and all that is kept. WebP decodes straight to that size; PNG and JPEG decode whole and are
// reduced before the call returns. Refuses what decode_image refuses.
std::optional<RgbaImage> decode_image_covering(std::span<const std::uint8_t> bytes, ImageSize frame);

// The size decode_image_covering keeps an image of `image`'s size at for `frame`.
ImageSize covering_size(ImageSize image, ImageSize frame);
// What decode_image_covering would have made of the picture `image` was decoded from.
std::optional<RgbaImage> cover_image(const RgbaImage& image, ImageSize frame);

// About the most memory decode_image_covering holds at once for these bytes; nothing when their
// header is unreadable or declares a side beyond MAX_IMAGE_SIDE.
std::optional<std::uint64_t> covering_decode_peak_bytes(std::span<const std::uint8_t> bytes, ImageSize frame);

} // namespace launcher::platform
