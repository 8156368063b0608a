/*
 * Checks that an image's size is taken from its header and that oversized images are refused on
 * that size alone. The helpers build PNG and JPEG headers with no pixel data, while the WebP bytes
 * come from the test support code. The bytes go as a span either to read_image_size, which reports
 * whatever the header declares, or to decode_image, which also applies MAX_IMAGE_SIDE and returns
 * RGBA pixels.
 */
#include "platform/image.h"
#include "support/calendar_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace launcher::platform {
namespace {

// The span only views the string, so the string must outlive it. A temporary passed inside a call
// lasts until that call's full expression ends.
std::span<const std::uint8_t> as_bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

void put_u32_be(std::string& out, std::uint32_t v) {
    // Most significant byte first: 680 is 0x2A8 and comes out as 00 00 02 A8.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

// A PNG signature and header chunk declaring width × height, 8-bit RGBA, and no pixel data.
std::string png_header_declaring(std::uint32_t width, std::uint32_t height) {
    std::string png("\x89PNG\r\n\x1a\n", 8);
    // The chunk length counts its data only: 4 bytes of width, 4 of height and the 5 below make
    // 13.
    put_u32_be(png, 13);
    png += "IHDR";
    put_u32_be(png, width);
    put_u32_be(png, height);
    // The explicit length keeps the zero bytes, at which a plain C string would end.
    png += std::string("\x08\x06\x00\x00\x00", 5);
    put_u32_be(png, 0); // the CRC; the size is read without checking it
    return png;
}

// A JPEG start and frame header declaring width × height, and no scan.
std::string jpeg_header_declaring(std::uint16_t width, std::uint16_t height) {
    std::string jpg("\xFF\xD8\xFF\xC0\x00\x11\x08", 7);
    // JPEG puts height before width, each high byte first: 4097 is 0x1001 and gives 10 01.
    jpg.push_back(static_cast<char>(height >> 8));
    jpg.push_back(static_cast<char>(height & 0xFF));
    jpg.push_back(static_cast<char>(width >> 8));
    jpg.push_back(static_cast<char>(width & 0xFF));
    jpg += std::string("\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 10);
    return jpg;
}

TEST(ImageHeader, TheDeclaredSizeIsReadWithoutDecoding) {
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<std::pair<int, int>> size;
    };
    // Unequal sides expose swapped width and height. The 100000 case shows that reading a size
    // applies no limit; that is left to decode_image.
    const Case cases[] = {
        {"real webp", testing::webp_image(68, 24), std::pair{68, 24}},
        {"webp declaring 16383 x 16383", testing::webp_declaring(16383, 16383), std::pair{16383, 16383}},
        {"png header", png_header_declaring(680, 240), std::pair{680, 240}},
        {"png declaring 100000 x 3", png_header_declaring(100000, 3), std::pair{100000, 3}},
        {"jpeg header", jpeg_header_declaring(4097, 16), std::pair{4097, 16}},
        {"riff of another kind", std::string("RIFF\x10\x00\x00\x00WAVEfmt ", 16), std::nullopt},
        {"truncated webp", testing::webp_image(68, 24).substr(0, 20), std::nullopt},
        {"text", "not an image at all", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto size = read_image_size(as_bytes(c.bytes));
        // Stops on a mismatch, so c.size is known to hold a value when it is dereferenced below.
        ASSERT_EQ(size.has_value(), c.size.has_value()) << c.name;
        if (size) {
            EXPECT_EQ(std::pair(size->width, size->height), *c.size) << c.name;
        }
    }
}

TEST(ImageHeader, ImagesDeclaringMoreThanTheLargestSideAreRefusedBeforeDecoding) {
    // Each of these would have the decoder allocate what the header declares (16383² RGBA is 1 GiB).
    for (const auto& [w, h] : {std::pair{16383, 16383}, std::pair{4097, 4}, std::pair{4, 4097}})
        EXPECT_FALSE(decode_image(as_bytes(testing::webp_declaring(w, h)))) << w << " x " << h;
    // 2^20 on each side would be 2^40 pixels, or 4 TiB of RGBA, and the pixel count alone
    // overflows 32 bits.
    EXPECT_FALSE(decode_image(as_bytes(png_header_declaring(1u << 20, 1u << 20))));

    const auto edge = decode_image(as_bytes(testing::webp_image(MAX_IMAGE_SIDE, 1)));
    ASSERT_TRUE(edge) << "the largest side itself is allowed";
    EXPECT_EQ(edge->width, MAX_IMAGE_SIDE);
    EXPECT_EQ(edge->pixels.size(), static_cast<std::size_t>(MAX_IMAGE_SIDE) * 4);

    const auto art = decode_image(as_bytes(testing::webp_image(68, 24, 3)));
    ASSERT_TRUE(art);
    EXPECT_EQ(art->pixels.size(), 68u * 24u * 4u);
    // Four bytes make a pixel, so index 3 is the first pixel's alpha.
    EXPECT_EQ(art->pixels[3], 255) << "opaque, straight alpha";
}

} // namespace
} // namespace launcher::platform
