/*
 * Turns encoded image bytes into RGBA pixels, either whole or cut and reduced to cover a frame.
 * Both decode paths first pass the header through decodable_size, which bounds what gets
 * allocated, then branch on is_webp: libwebp for WebP data, stb_image for the rest. The covering
 * functions share cover_cut, so the size predicted, the memory estimated and the pixels produced
 * follow the same arithmetic. Failures come back as an empty optional, and no state is kept
 * between calls.
 */
#include "platform/image.h"

#include <stb/stb_image.h>
#include <stb/stb_image_resize.h>
#include <webp/decode.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace launcher::platform {

namespace {

// Bytes 4 to 7 hold the RIFF length and are not compared, so 12 bytes are the least that can
// match.
bool is_webp(std::span<const std::uint8_t> b) {
    return b.size() >= 12 && std::memcmp(b.data(), "RIFF", 4) == 0 &&
           std::memcmp(b.data() + 8, "WEBP", 4) == 0;
}

// stb_image takes its length as an int; the casts of bytes.size() further down rely on this check
// having passed in read_image_size.
bool fits_int(std::span<const std::uint8_t> bytes) {
    return !bytes.empty() && bytes.size() <= static_cast<std::size_t>(std::numeric_limits<int>::max());
}

std::optional<ImageSize> decodable_size(std::span<const std::uint8_t> bytes) {
    const auto declared = read_image_size(bytes);
    if (!declared || declared->width > MAX_IMAGE_SIDE || declared->height > MAX_IMAGE_SIDE)
        return std::nullopt;
    return declared;
}

// The middle of the image in the frame's shape, and the size it is kept at.
struct CoverCut {
    int left = 0, top = 0, width = 0, height = 0;
    ImageSize out;
};

// Both sides of `image` must be at least 1, or the clamps below get an upper bound under their
// lower one. A frame without area leaves the image whole at its own size.
CoverCut cover_cut(ImageSize image, ImageSize frame) {
    CoverCut cut{0, 0, image.width, image.height, image};
    if (frame.width <= 0 || frame.height <= 0) return cut;
    // 64 bits hold the product of any two int sides, which 32 bits would not.
    const auto iw = static_cast<std::int64_t>(image.width), ih = static_cast<std::int64_t>(image.height);
    const auto fw = static_cast<std::int64_t>(frame.width), fh = static_cast<std::int64_t>(frame.height);
    // Compares the two shapes by cross-multiplying, so no fraction is lost. For a 1000 x 500 image
    // and a 300 x 300 frame, 300000 > 150000: the image is the wider one and loses its sides,
    // keeping its full height.
    if (iw * fh > ih * fw) {
        // Adding half the divisor rounds to the nearest pixel: (500 * 300 + 150) / 300 gives width
        // 500, so left is 250. The clamp keeps at least one pixel for extreme shapes.
        cut.width = static_cast<int>(std::clamp<std::int64_t>((ih * fw + fh / 2) / fh, 1, iw));
        cut.left = (image.width - cut.width) / 2;
    } else {
        cut.height = static_cast<int>(std::clamp<std::int64_t>((iw * fh + fw / 2) / fw, 1, ih));
        cut.top = (image.height - cut.height) / 2;
    }
    cut.out = {cut.width, cut.height};
    // The 500 x 500 cut is larger than the 300 x 300 frame and is reduced to it. A 200 x 100 image
    // in a 680 x 240 frame is cut to 200 x 71 and stays that size.
    if (cut.width > frame.width || cut.height > frame.height) cut.out = frame;
    return cut;
}

std::optional<RgbaImage> decode_webp_covering(std::span<const std::uint8_t> bytes, const CoverCut& cut) {
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) return std::nullopt;
    // libwebp crops before it scales, so the crop is in source pixels and the scaled size applies
    // to the cropped part.
    config.options.use_cropping = 1;
    config.options.crop_left = cut.left;
    config.options.crop_top = cut.top;
    config.options.crop_width = cut.width;
    config.options.crop_height = cut.height;
    if (cut.out.width != cut.width || cut.out.height != cut.height) {
        config.options.use_scaling = 1;
        config.options.scaled_width = cut.out.width;
        config.options.scaled_height = cut.out.height;
    }
    RgbaImage img;
    img.width = cut.out.width;
    img.height = cut.out.height;
    img.pixels.resize(static_cast<std::size_t>(cut.out.rgba_bytes()));
    config.output.colorspace = MODE_RGBA;
    // libwebp writes straight into img.pixels, which must therefore not be resized until
    // WebPDecode returns. The flag also keeps WebPFreeDecBuffer from freeing the vector's memory.
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = img.pixels.data();
    config.output.u.RGBA.stride = cut.out.width * 4;
    config.output.u.RGBA.size = img.pixels.size();
    const VP8StatusCode status = WebPDecode(bytes.data(), bytes.size(), &config);
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK) return std::nullopt;
    return img;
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
    // Callers divide, clamp and allocate by these sides, so an empty picture counts as unreadable.
    if (size.width <= 0 || size.height <= 0) return std::nullopt;
    return size;
}

std::optional<RgbaImage> decode_image(std::span<const std::uint8_t> bytes) {
    const auto declared = decodable_size(bytes);
    if (!declared) return std::nullopt;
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
    // The final 4 asks for RGBA whatever the file holds; `channels` only receives the file's own
    // count and is not used.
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

namespace {

// The cut of `rgba` (width x height, 4 bytes a pixel) kept at the cut's size.
std::optional<RgbaImage> cut_out(const std::uint8_t* rgba, int width, const CoverCut& cut) {
    RgbaImage img;
    img.width = cut.out.width;
    img.height = cut.out.height;
    img.pixels.resize(static_cast<std::size_t>(cut.out.rgba_bytes()));
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    // Skips `top` full source rows, then `left` pixels. With a width of 200, top 14 and left 0,
    // that is 14 * 800 = 11200 bytes.
    const std::uint8_t* first =
        rgba + static_cast<std::size_t>(cut.top) * stride + static_cast<std::size_t>(cut.left) * 4;
    // Source rows are wider than the cut when its sides were trimmed, so rows are copied one by
    // one. The resizer gets the full source stride for the same reason; its 3 names the alpha
    // channel, and flags 0 mean the colours are not premultiplied.
    if (cut.out.width == cut.width && cut.out.height == cut.height) {
        for (int y = 0; y < cut.height; ++y)
            std::memcpy(img.pixels.data() + static_cast<std::size_t>(y) * cut.out.width * 4,
                        first + static_cast<std::size_t>(y) * stride,
                        static_cast<std::size_t>(cut.width) * 4);
    } else if (!stbir_resize_uint8_srgb(first, cut.width, cut.height, static_cast<int>(stride),
                                        img.pixels.data(), cut.out.width, cut.out.height, cut.out.width * 4,
                                        4, 3, 0)) {
        return std::nullopt;
    }
    return img;
}

} // namespace

std::optional<RgbaImage> decode_image_covering(std::span<const std::uint8_t> bytes, ImageSize frame) {
    const auto declared = decodable_size(bytes);
    if (!declared) return std::nullopt;
    const CoverCut cut = cover_cut(*declared, frame);
    if (is_webp(bytes)) return decode_webp_covering(bytes, cut);

    int w = 0, h = 0, channels = 0;
    stbi_uc* data = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels, 4);
    if (!data) return std::nullopt;
    std::optional<RgbaImage> img;
    // The cut was computed from the header's size; on a buffer of another size, cut_out could read
    // past its end.
    if (w == declared->width && h == declared->height) img = cut_out(data, w, cut);
    stbi_image_free(data);
    return img;
}

ImageSize covering_size(ImageSize image, ImageSize frame) {
    return cover_cut(image, frame).out;
}

std::optional<RgbaImage> cover_image(const RgbaImage& image, ImageSize frame) {
    const ImageSize size{image.width, image.height};
    // cut_out trusts the width and the cut for its pointer arithmetic, so the buffer must hold
    // exactly the pixels the sides promise.
    if (size.width <= 0 || size.height <= 0 || image.pixels.size() != size.rgba_bytes()) return std::nullopt;
    return cut_out(image.pixels.data(), image.width, cover_cut(size, frame));
}

std::optional<std::uint64_t> covering_decode_peak_bytes(std::span<const std::uint8_t> bytes,
                                                        ImageSize frame) {
    const auto declared = decodable_size(bytes);
    if (!declared) return std::nullopt;
    // Reads only the header. A 1000 x 500 picture takes 2000000 bytes and its 300 x 300 result
    // 360000, giving 2360000 for WebP and 4360000 for PNG or JPEG.
    const std::uint64_t kept = cover_cut(*declared, frame).out.rgba_bytes();
    // Lossless WebP holds the whole picture while it scales; PNG and JPEG hold about two.
    return (is_webp(bytes) ? 1 : 2) * declared->rgba_bytes() + kept;
}

} // namespace launcher::platform
