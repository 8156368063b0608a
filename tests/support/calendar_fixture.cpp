/*
 * Builds test data in memory: calendar JSON put together from formatted strings, WebP pictures
 * encoded by libwebp, and PNG files assembled chunk by chunk with zlib. The results depend only on
 * the arguments, so the same call describes the same calendar or picture each time. Every builder
 * returns its bytes in a std::string, which may contain zero bytes, so use its size and not a C
 * string length.
 */
#include "support/calendar_fixture.h"

#include <fmt/format.h>
#include <webp/encode.h>
#include <zlib.h>

#include <array>
#include <cstring>
#include <vector>

namespace launcher::testing {

namespace {

constexpr std::array<const char*, 6> NAMES = {"[A] Mira", "Tovan", "[S] Elsa",
                                              "Rovik",    "Nayla", "[B] Kestrel"};
constexpr std::array<const char*, 4> LABELS = {"Raid", "Story", "Login", "Quest"};

// PNG stores integers with the highest byte first, whatever the machine's own order: 256 is
// written as 00 00 01 00.
void put_u32_be(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

// The length counts the data alone, while the checksum covers the four type letters and the data.
// That is why the two are joined before crc32 runs.
void put_png_chunk(std::string& png, const char* type, const std::string& data) {
    put_u32_be(png, static_cast<std::uint32_t>(data.size()));
    const std::string typed = type + data;
    png += typed;
    put_u32_be(png, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(typed.data()),
                                                     static_cast<uInt>(typed.size()))));
}

// Features two neighbouring names and wraps round at the end of the list: with first = 5 they are
// "[B] Kestrel" and "[A] Mira". Doubled braces in the format string come out as single ones.
std::string banner(std::uint64_t id, std::uint32_t week, bool main, const std::string& art,
                   std::size_t first) {
    return fmt::format(R"({{"id":{},"kind":"character","role":"{}","week":{},"title":"Verdance Scout {}-{}",)"
                       R"("featured":["{}","{}"],"art":"{}"}})",
                       id, main ? "main" : "pickup", week, week, id, NAMES[first % NAMES.size()],
                       NAMES[(first + 1) % NAMES.size()], art);
}

} // namespace

// One id counter runs through character banners, weapon banners and events alike, so no id occurs
// twice in a document.
std::string calendar_document(std::uint32_t weeks, std::uint32_t busy_week, int busy_cards) {
    std::vector<std::string> banners, events;
    std::uint64_t id = 1;
    for (std::uint32_t w = 1; w <= weeks; ++w) {
        // Odd weeks get three character banners and even weeks two; the busy week takes its own
        // count instead. A weapon banner is added on top of these in every week.
        const int cards = w == busy_week ? busy_cards : static_cast<int>(2 + w % 2);
        for (int n = 0; n < cards; ++n) {
            // The first card of a week is the main one and the rest are pickups.
            banners.push_back(banner(id, w, n == 0, fmt::format("art_{}_{}", w, n), id + w));
            ++id;
        }
        banners.push_back(
            fmt::format(R"({{"id":{},"kind":"weapon","week":{},"title":"Armory {}"}})", id++, w, w));
        // Gives two to four events, depending on the week: week 7 has 2 + 7 % 3 = 3.
        for (std::uint32_t e = 0; e < 2 + w % 3; ++e) {
            events.push_back(
                fmt::format(R"({{"id":{},"name":"Chronicle event {} of week {}","label":"{}","week":{}}})",
                            id++, e + 1, w, LABELS[(w + e) % LABELS.size()], w));
        }
    }
    return fmt::format(R"({{"weeks":{},"banners":[{}],"events":[{}]}})", weeks, fmt::join(banners, ","),
                       fmt::join(events, ","));
}

std::string webp_image(int width, int height, int seed) {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                     static_cast<std::size_t>(x)) *
                                    4];
            // Red grows from left to right and green from top to bottom. The cast keeps the low 8
            // bits, so large seeds wrap: at width 68 the last column has 40 + 177 = 217, and with
            // seed 2 the sum 291 becomes 35.
            p[0] = static_cast<std::uint8_t>(40 + (x * 180) / width + seed * 37);
            p[1] = static_cast<std::uint8_t>(60 + (y * 150) / height);
            p[2] = static_cast<std::uint8_t>(200 - seed * 23);
            p[3] = 255;
        }
    }
    std::uint8_t* out = nullptr;
    // The stride is given in bytes, four per pixel. libwebp allocates the output, so it is copied
    // into the string and then released with WebPFree.
    const std::size_t size = WebPEncodeLosslessRGBA(rgba.data(), width, height, width * 4, &out);
    std::string bytes(reinterpret_cast<const char*>(out), size);
    WebPFree(out);
    return bytes;
}

std::string webp_declaring(int width, int height) {
    std::string bytes = webp_image(4, 4);
    // The lossless bitstream opens at byte 20 with 0x2f, then 14 bits of width - 1, 14 of height - 1.
    std::uint32_t bits = 0;
    // Copied with memcpy because byte 21 is not aligned for a 32-bit read.
    std::memcpy(&bits, bytes.data() + 21, 4); // little-endian, as on every machine the tests run on
    // Replaces the low 28 bits and keeps the top four, which hold the alpha flag and the version.
    // For 16384 × 16384 both fields are 0x3FFF, which fills all 28 bits.
    bits = (bits & 0xF0000000u) | static_cast<std::uint32_t>(width - 1) |
           (static_cast<std::uint32_t>(height - 1) << 14);
    std::memcpy(bytes.data() + 21, &bits, 4);
    return bytes;
}

std::string png_of_one_colour(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    // Every PNG row starts with a filter byte, hence the extra 1: a row of 4 pixels takes 13
    // bytes. The zero fill leaves that byte at 0, meaning no filter.
    const std::size_t row = static_cast<std::size_t>(width) * 3 + 1;
    std::string raw(row * static_cast<std::size_t>(height), '\0');
    for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y)
        for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x) {
            raw[y * row + 1 + x * 3] = static_cast<char>(r);
            raw[y * row + 2 + x * 3] = static_cast<char>(g);
            raw[y * row + 3 + x * 3] = static_cast<char>(b);
        }
    // Starts as the worst-case size of the buffer; compress2 overwrites it with the size actually
    // used, and the string is then cut to that.
    uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packed_size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size,
              reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()), Z_BEST_COMPRESSION);
    packed.resize(packed_size);

    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    put_u32_be(header, static_cast<std::uint32_t>(width));
    put_u32_be(header, static_cast<std::uint32_t>(height));
    // The explicit length is needed because the text contains zero bytes and would otherwise end
    // at the first. The bytes stand for 8 bits per channel, RGB, and the standard compression,
    // filter and no interlacing.
    header += std::string("\x08\x02\x00\x00\x00", 5);
    put_png_chunk(png, "IHDR", header);
    put_png_chunk(png, "IDAT", packed);
    put_png_chunk(png, "IEND", "");
    return png;
}

} // namespace launcher::testing
