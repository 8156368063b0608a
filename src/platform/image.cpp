/*
 * Decodes encoded image bytes in two steps: the header gives the declared size, and pixels are
 * decoded only if that size passes the limit. WebP data goes to libwebp and everything else to
 * stb_image, chosen the same way in both steps. No state is kept between calls, and a failure at
 * any step comes back as an empty optional.
 */
#include "platform/image.h"

#include <stb/stb_image.h>
#include <webp/decode.h>

#include <cstring>
#include <limits>

namespace launcher::platform {

namespace {

// Bytes 4 to 7 hold the RIFF chunk's length, which differs per file, so they are skipped. The size
// test comes first to keep both compares inside the data.
bool is_webp(std::span<const std::uint8_t> b) {
    return b.size() >= 12 && std::memcmp(b.data(), "RIFF", 4) == 0 &&
           std::memcmp(b.data() + 8, "WEBP", 4) == 0;
}

// stb_image takes the length as an int; a longer span would change value in the casts below.
bool fits_int(std::span<const std::uint8_t> bytes) {
    return !bytes.empty() && bytes.size() <= static_cast<std::size_t>(std::numeric_limits<int>::max());
}

} // namespace

std::optional<ImageSize> read_image_size(std::span<const std::uint8_t> bytes) {
    if (!fits_int(bytes)) return std::nullopt;
    ImageSize size;
    if (is_webp(bytes)) {
        if (!WebPGetInfo(bytes.data(), bytes.size(), &size.width, &size.height)) return std::nullopt;
    } else {
        int channels = 0;
        if (!stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &size.width, &size.height,
                                   &channels)) {
            return std::nullopt;
        }
    }
    if (size.width <= 0 || size.height <= 0) return std::nullopt;
    return size;
}

std::optional<RgbaImage> decode_image(std::span<const std::uint8_t> bytes) {
    const auto declared = read_image_size(bytes);
    // With both sides at most 4096, the pixels take at most 4096 * 4096 * 4 = 64 MiB, and the row
    // stride of width * 4 fits an int.
    if (!declared || declared->width > MAX_IMAGE_SIDE || declared->height > MAX_IMAGE_SIDE)
        return std::nullopt;
    RgbaImage img;
    if (is_webp(bytes)) {
        // Straight into the image's own buffer: one copy of the pixels, never two.
        img.width = declared->width;
        img.height = declared->height;
        img.pixels.resize(static_cast<std::size_t>(declared->rgba_bytes()));
        if (!WebPDecodeRGBAInto(bytes.data(), bytes.size(), img.pixels.data(), img.pixels.size(),
                                declared->width * 4)) {
            return std::nullopt;
        }
        return img;
    }
    int w = 0, h = 0, channels = 0;
    // The final 4 makes stb_image deliver RGBA whatever the file holds; `channels` receives the
    // file's own count.
    stbi_uc* data = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels, 4);
    if (!data) return std::nullopt;
    // The decoder's own size must be the one the header was checked for.
    if (w != declared->width || h != declared->height) {
        stbi_image_free(data);
        return std::nullopt;
    }
    img.width = w;
    img.height = h;
    img.pixels.assign(data, data + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    stbi_image_free(data);
    return img;
}

} // namespace launcher::platform
