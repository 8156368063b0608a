/*
 * Exercises reading an image's declared size, refusing oversized images, and decoding to the
 * middle cut that fills a frame. Inputs are byte strings: small PNG and JPEG headers built by hand
 * here, and WebP and PNG images from the calendar fixture. Each string is viewed as bytes and
 * handed to the function under test. The covering tests also hold the decoder's result against the
 * size predicted from the header and, for PNG, against a full decode that is cut afterwards.
 */
#include "platform/image.h"
#include "support/calendar_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace launcher::platform {
namespace {

// The span borrows the string's buffer, so the string has to outlive it. A temporary passed
// straight into a call lasts until the end of that full expression, which covers the decoding
// calls below.
std::span<const std::uint8_t> as_bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Appends the most significant byte first by shifting 24, 16, 8, then 0. For example, 680 (0x2A8)
// becomes 00 00 02 A8.
void put_u32_be(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

// A PNG signature and header chunk declaring width × height, 8-bit RGBA, and no pixel data.
std::string png_header_declaring(std::uint32_t width, std::uint32_t height) {
    std::string png("\x89PNG\r\n\x1a\n", 8);
    // The chunk length counts only the data after the chunk name: 4 bytes of width, 4 of height
    // and the 5 appended below make 13.
    put_u32_be(png, 13);
    png += "IHDR";
    put_u32_be(png, width);
    put_u32_be(png, height);
    // The explicit length matters because the literal holds zero bytes. Built from a plain C
    // string, it would stop after the second byte and the header would come out short.
    png += std::string("\x08\x06\x00\x00\x00", 5);
    put_u32_be(png, 0); // the CRC; the size is read without checking it
    return png;
}

// A JPEG start and frame header declaring width × height, and no scan.
std::string jpeg_header_declaring(std::uint16_t width, std::uint16_t height) {
    // The segment length 0x0011 is 17 and counts itself: 2 bytes of length, 1 of sample precision,
    // 4 of dimensions and the 10 appended at the end. Changing that tail means changing the length
    // too.
    std::string jpg("\xFF\xD8\xFF\xC0\x00\x11\x08", 7);
    // A JPEG frame header stores height before width, the reverse of the PNG header above, so the
    // two pairs must not be swapped.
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
        // Stops at the first case where one side has a size and the other has none, so the
        // comparison below dereferences both optionals only when both are filled.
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
    // At four bytes a pixel, 2^20 by 2^20 would need 2^42 bytes, or 4 TiB, so the refusal has to
    // come from the header alone.
    EXPECT_FALSE(decode_image(as_bytes(png_header_declaring(1u << 20, 1u << 20))));

    // The limit is inclusive. With the refusal of 4097 above, this pins the boundary from both
    // sides while the height of 1 keeps the buffer small.
    const auto edge = decode_image(as_bytes(testing::webp_image(MAX_IMAGE_SIDE, 1)));
    ASSERT_TRUE(edge) << "the largest side itself is allowed";
    EXPECT_EQ(edge->width, MAX_IMAGE_SIDE);
    EXPECT_EQ(edge->pixels.size(), static_cast<std::size_t>(MAX_IMAGE_SIDE) * 4);

    const auto art = decode_image(as_bytes(testing::webp_image(68, 24, 3)));
    ASSERT_TRUE(art);
    EXPECT_EQ(art->pixels.size(), 68u * 24u * 4u);
    EXPECT_EQ(art->pixels[3], 255) << "opaque, straight alpha";
}

// What a 680 × 240 card shows, and no more: the middle in the card's shape, reduced to it, never
// enlarged. The WebP's red channel names its column (40 + 180 x / width), so the cut shows in it.
TEST(ImageCovering, KeepsTheMiddleInTheFramesShapeAtMostItsSize) {
    const ImageSize card{680, 240};
    struct Case {
        const char* name;
        std::string bytes;
        std::pair<int, int> kept;
        // The red of the kept image's first and last column, when the source tells them apart.
        std::optional<std::pair<int, int>> red_at_ends;
    };
    // The kept size follows from the 680 : 240 shape. A source 240 wide keeps 240 * 240 / 680 =
    // 84.7 rows, which becomes 85, and one 30 high keeps 30 * 680 / 240 = 85 columns.
    const Case cases[] = {
        {"webp of the card's size", testing::webp_image(680, 240), {680, 240}, std::pair{40, 219}},
        {"webp twice the size, reduced", testing::webp_image(1360, 480), {680, 240}, std::pair{40, 219}},
        {"small webp kept as it is", testing::webp_image(68, 24), {68, 24}, std::nullopt},
        // 680 of 2040 columns from 680 on: red 40 + 180 * 680 / 2040 = 100 up to 40 + 180 * 1359 / 2040 =
        // 159.
        {"wide webp, the middle third", testing::webp_image(2040, 240), {680, 240}, std::pair{100, 159}},
        {"tall webp, cut to the card's shape", testing::webp_image(240, 4000), {240, 85}, std::nullopt},
        {"4000 x 4000 png, reduced",
         testing::png_of_one_colour(4000, 4000, 200, 100, 50),
         {680, 240},
         std::nullopt},
        {"small png kept", testing::png_of_one_colour(100, 30, 200, 100, 50), {85, 30}, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto image = decode_image_covering(as_bytes(c.bytes), card);
        ASSERT_TRUE(image) << c.name;
        EXPECT_EQ(std::pair(image->width, image->height), c.kept) << c.name;
        ASSERT_EQ(image->pixels.size(), static_cast<std::size_t>(image->width) * image->height * 4) << c.name;
        EXPECT_EQ(image->pixels[3], 255) << c.name;
        // covering_size works from the header's numbers alone and must predict exactly what the
        // decoder produced, rounding included.
        const ImageSize declared = *read_image_size(as_bytes(c.bytes));
        EXPECT_EQ(std::pair(covering_size(declared, card).width, covering_size(declared, card).height),
                  c.kept)
            << c.name;
        if (c.bytes.starts_with("\x89PNG")) {
            // An image decoded whole and then cut keeps the same pixels.
            const auto cut = cover_image(*decode_image(as_bytes(c.bytes)), card);
            ASSERT_TRUE(cut) << c.name;
            EXPECT_EQ(cut->pixels, image->pixels) << c.name;
        }
        if (c.red_at_ends) {
            // Byte offset of the last pixel in the first row, which is 679 * 4 = 2716 for a full
            // card.
            const std::size_t last = static_cast<std::size_t>(image->width - 1) * 4;
            // A tolerance of 2 still tells a wrong cut apart: taking the left third of the
            // 2040-wide image would give reds of about 40 to 99 instead of 100 to 159.
            EXPECT_NEAR(image->pixels[0], c.red_at_ends->first, 2) << c.name;
            EXPECT_NEAR(image->pixels[last], c.red_at_ends->second, 2) << c.name;
        }
        if (c.bytes.starts_with("\x89PNG")) {
            // Samples column 7 of the middle row, away from the edges. In the 85 x 30 image that
            // is (15 * 85 + 7) * 4 = 5128.
            const std::size_t middle = (static_cast<std::size_t>(image->height / 2) * image->width + 7) * 4;
            EXPECT_NEAR(image->pixels[middle], 200, 1) << c.name;
            EXPECT_NEAR(image->pixels[middle + 1], 100, 1) << c.name;
            EXPECT_NEAR(image->pixels[middle + 2], 50, 1) << c.name;
        }
    }
    EXPECT_FALSE(decode_image_covering(as_bytes(testing::webp_declaring(16383, 16383)), card));
    EXPECT_FALSE(decode_image_covering(as_bytes(std::string("not an image")), card));
    const std::string whole = testing::webp_image(680, 240);
    // The first half keeps the start of a valid image, so a partial picture must count as a
    // failure rather than be returned with its missing rows.
    const std::string cut_short = whole.substr(0, whole.size() / 2);
    EXPECT_FALSE(decode_image_covering(as_bytes(cut_short), card));
}

// The figure is worked out from the bytes and the frame. The large PNG is expected at 2 *
// 64,000,000 + 652,800 = 128,652,800 bytes, although the result itself takes only 652,800. A WebP
// already at the card's size is expected at twice the kept size, and an image over the side limit
// has no figure.
TEST(ImageCovering, ThePeakCountsTheWholeDecodeBeforeTheReduction) {
    const ImageSize card{680, 240};
    const std::uint64_t whole = 4000ull * 4000 * 4, kept = 680ull * 240 * 4;
    EXPECT_EQ(covering_decode_peak_bytes(as_bytes(testing::png_of_one_colour(4000, 4000)), card),
              2 * whole + kept);
    EXPECT_EQ(covering_decode_peak_bytes(as_bytes(testing::webp_image(680, 240)), card), 2 * kept);
    EXPECT_FALSE(covering_decode_peak_bytes(as_bytes(testing::webp_declaring(16383, 16383)), card));
}

} // namespace
} // namespace launcher::platform
