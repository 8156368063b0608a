#include "platform/image.h"

#include <stb/stb_image.h>
#include <webp/decode.h>

#include <cstring>
#include <limits>

namespace launcher::platform {

namespace {

bool is_webp(std::span<const std::uint8_t> b) {
    return b.size() >= 12 && std::memcmp(b.data(), "RIFF", 4) == 0 && std::memcmp(b.data() + 8, "WEBP", 4) == 0;
}

} // namespace

std::optional<RgbaImage> decode_image(std::span<const std::uint8_t> bytes) {
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        return std::nullopt;
    }
    RgbaImage img;
    if (is_webp(bytes)) {
        int w = 0, h = 0;
        std::uint8_t* data = WebPDecodeRGBA(bytes.data(), bytes.size(), &w, &h);
        if (!data) return std::nullopt;
        img.width = w;
        img.height = h;
        img.pixels.assign(data, data + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
        WebPFree(data);
        return img;
    }
    int w = 0, h = 0, channels = 0;
    stbi_uc* data = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels, 4);
    if (!data) return std::nullopt;
    img.width = w;
    img.height = h;
    img.pixels.assign(data, data + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    stbi_image_free(data);
    return img;
}

} // namespace launcher::platform
