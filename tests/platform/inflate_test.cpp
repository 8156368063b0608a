#include "platform/inflate.h"

#include "platform/files.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"

#include <gtest/gtest.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace launcher::platform {
namespace {

using testing::TempDir;

// An entry of a real archive as the decoder meets it: what the directory declares, and its raw bytes
// read through libzip without decompressing them.
struct RawEntry {
    EntryFacts facts;
    std::string raw;
};

RawEntry raw_entry(const std::filesystem::path& archive, const char* name) {
    int err = 0;
    zip_t* za = zip_open(platform::path_to_utf8(archive).c_str(), ZIP_RDONLY, &err);
    EXPECT_NE(za, nullptr);
    zip_stat_t st;
    zip_stat(za, name, 0, &st);
    RawEntry e;
    e.facts.compression =
        st.comp_method == ZIP_CM_DEFLATE ? EntryCompression::Deflated : EntryCompression::Stored;
    e.facts.declared_size = st.size;
    e.facts.crc = st.crc;
    e.raw.resize(st.comp_size);
    zip_file_t* f = zip_fopen(za, name, ZIP_FL_COMPRESSED);
    EXPECT_EQ(zip_fread(f, e.raw.data(), e.raw.size()), static_cast<zip_int64_t>(e.raw.size()));
    zip_fclose(f);
    zip_discard(za);
    return e;
}

// Hands out `raw` in pieces no larger than `piece`.
RawEntryRead from_bytes(std::string raw, std::size_t piece = 1 << 20) {
    auto data = std::make_shared<std::string>(std::move(raw));
    auto at = std::make_shared<std::size_t>(0);
    return [data, at, piece](std::span<char> out) -> Result<std::size_t> {
        const std::size_t n = std::min({out.size(), piece, data->size() - *at});
        std::memcpy(out.data(), data->data() + *at, n);
        *at += n;
        return n;
    };
}

struct Drained {
    std::string bytes;
    std::optional<std::string> error;
};

Drained drain(EntryDecoder& decoder, std::size_t chunk) {
    Drained d;
    std::string buffer(chunk, '\0');
    for (;;) {
        auto n = decoder.read(buffer);
        if (!n) {
            d.error = n.error();
            return d;
        }
        if (*n == 0) return d;
        d.bytes.append(buffer.data(), *n);
    }
}

// Lines of words: compresses about 3 : 1, so a small entry still spans many deflate blocks.
std::string text_of(std::size_t size) {
    std::string out;
    const std::string noise = testing::pseudo_random_bytes(size / 4 + 16, 9);
    for (std::size_t i = 0; out.size() < size; ++i)
        out += "line " + std::to_string(i) + " key_" + std::to_string(noise[i % noise.size()] & 0x3f) + "\n";
    out.resize(size);
    return out;
}

class EntryDecoderTest : public ::testing::TestWithParam<InflateLibrary> {
  protected:
    void SetUp() override {
        if (!inflate_library_built(GetParam())) GTEST_SKIP() << "not in this build";
        text = text_of(3'000'000);
        noise = testing::pseudo_random_bytes(700'000, 4);
        testing::write_zip(dir / "a.zip", {{"text.txt", text, true},
                                           {"noise.bin", noise, false},
                                           {"empty_d", "", true},
                                           {"empty_s", "", false},
                                           {"zeros", std::string(20'000'000, '\0'), true}});
    }
    TempDir dir;
    std::string text, noise;
};

TEST_P(EntryDecoderTest, StoredAndDeflatedEntriesComeOutWholeInAnyPieces) {
    EntryDecoder decoder(GetParam());
    // The decoder is reused entry after entry, as extraction does.
    for (std::size_t chunk : {std::size_t{1000}, std::size_t{1} << 19}) {
        for (std::size_t piece : {std::size_t{777}, std::size_t{1} << 20}) {
            const RawEntry t = raw_entry(dir / "a.zip", "text.txt");
            decoder.start(t.facts, from_bytes(t.raw, piece));
            Drained d = drain(decoder, chunk);
            EXPECT_FALSE(d.error) << *d.error;
            EXPECT_TRUE(d.bytes == text) << "chunk " << chunk << " piece " << piece;

            const RawEntry s = raw_entry(dir / "a.zip", "noise.bin");
            decoder.start(s.facts, from_bytes(s.raw, piece));
            d = drain(decoder, chunk);
            EXPECT_FALSE(d.error) << *d.error;
            EXPECT_TRUE(d.bytes == noise);
        }
    }
    for (const char* name : {"empty_d", "empty_s"}) {
        const RawEntry e = raw_entry(dir / "a.zip", name);
        decoder.start(e.facts, from_bytes(e.raw));
        const Drained d = drain(decoder, 4096);
        EXPECT_FALSE(d.error) << name << ": " << *d.error;
        EXPECT_TRUE(d.bytes.empty());
    }
}

TEST_P(EntryDecoderTest, DamagedEntriesFailAndNeverYieldMoreThanDeclared) {
    struct Case {
        const char* what;
        const char* entry;
        std::function<void(RawEntry&)> damage;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"wrong CRC, deflated", "text.txt", [](RawEntry& e) { e.facts.crc ^= 1; }, "CRC error"},
        {"wrong CRC, stored", "noise.bin", [](RawEntry& e) { e.facts.crc ^= 1; }, "CRC error"},
        {"a flipped stored byte", "noise.bin", [](RawEntry& e) { e.raw[1234] ^= 0x10; }, "CRC error"},
        {"deflate stream cut short", "text.txt", [](RawEntry& e) { e.raw.resize(e.raw.size() / 2); },
         "Compressed data invalid"},
        {"stored data cut short", "noise.bin", [](RawEntry& e) { e.raw.resize(e.raw.size() - 1); },
         "Entry is smaller than its declared size"},
        {"deflate stream of garbage", "text.txt",
         [](RawEntry& e) { e.raw = testing::pseudo_random_bytes(e.raw.size(), 2); }, nullptr},
        {"declares one byte less", "text.txt", [](RawEntry& e) { e.facts.declared_size -= 1; },
         "Entry is larger than its declared size"},
        {"stored, declares one byte less", "noise.bin", [](RawEntry& e) { e.facts.declared_size -= 1; },
         "Entry is larger than its declared size"},
        {"20 MB of zeros declared as 1000 bytes", "zeros", [](RawEntry& e) { e.facts.declared_size = 1000; },
         "Entry is larger than its declared size"},
        {"declares one byte more", "text.txt", [](RawEntry& e) { e.facts.declared_size += 1; },
         "Entry is smaller than its declared size"},
    };
    EntryDecoder decoder(GetParam());
    for (const Case& c : cases) {
        RawEntry e = raw_entry(dir / "a.zip", c.entry);
        c.damage(e);
        decoder.start(e.facts, from_bytes(e.raw, 5000));
        const Drained d = drain(decoder, 1 << 16);
        ASSERT_TRUE(d.error) << c.what;
        if (c.error) {
            EXPECT_EQ(*d.error, c.error) << c.what;
        }
        EXPECT_LE(d.bytes.size(), e.facts.declared_size) << c.what;
        char more[16];
        EXPECT_FALSE(decoder.read(more)) << c.what << ": the failure stays";
    }
}

TEST_P(EntryDecoderTest, AFailedRawReadIsTheEntrysError) {
    const RawEntry e = raw_entry(dir / "a.zip", "text.txt");
    auto good = from_bytes(e.raw, 10000);
    int calls = 0;
    EntryDecoder decoder(GetParam());
    decoder.start(e.facts, [&](std::span<char> out) -> Result<std::size_t> {
        if (++calls == 3) return fail<std::size_t>("Input/output error");
        return good(out);
    });
    const Drained d = drain(decoder, 1 << 16);
    ASSERT_TRUE(d.error);
    EXPECT_EQ(*d.error, "Input/output error");
}

std::string library_label(const ::testing::TestParamInfo<InflateLibrary>& param) {
    return param.param == InflateLibrary::Isal ? "isal" : "zlib";
}
INSTANTIATE_TEST_SUITE_P(Libraries, EntryDecoderTest,
                         ::testing::Values(InflateLibrary::Isal, InflateLibrary::Zlib), library_label);

// A fixed-Huffman deflate stream of zeros: one literal, 128 copies of 258 bytes at distance 1 to
// fill the window, then `repeats` copies of 258 bytes from the window's far end. Past 4 GiB a
// decoder that counted its output in 32 bits would see those distances reach before its first byte.
std::string zeros_stream(std::uint64_t repeats) {
    std::string out;
    std::uint64_t bits = 0;
    int count = 0;
    auto put = [&](std::uint64_t value, int n) { // fields go LSB first
        bits |= value << count;
        count += n;
        while (count >= 8) {
            out += static_cast<char>(bits & 0xff);
            bits >>= 8;
            count -= 8;
        }
    };
    auto put_code = [&](std::uint32_t code, int n) { // Huffman codes MSB first
        for (int i = n - 1; i >= 0; --i)
            put((code >> i) & 1, 1);
    };
    auto put_repeats = [&](std::uint64_t k, bool far) {
        for (std::uint64_t i = 0; i < k; ++i) {
            put_code(0xc5, 8); // length 258
            if (far) {
                put_code(29, 5); // distance 24577 + extra
                put(32768 - 24577, 13);
            } else {
                put_code(0, 5); // distance 1
            }
        }
    };
    put(1, 1);         // last block
    put(1, 2);         // fixed codes
    put_code(0x30, 8); // literal 0
    put_repeats(128, false);
    // Eight far copies are 26 bytes; from the second eight on, every eight add the same 26 bytes.
    put_repeats(8, true);
    const std::size_t steady = out.size();
    put_repeats(8, true);
    const std::string batch = out.substr(steady);
    for (std::uint64_t b = 2; b < repeats / 8; ++b)
        out += batch;
    put_repeats(repeats % 8, true);
    put_code(0, 7); // end of block
    put(0, 7);
    return out;
}

// zlib takes lengths as `long`, which is 32 bits on Windows (a length past 2 GiB would be negative,
// and zlib then never ends): whole runs of at most 1 GiB, joined.
std::uint32_t crc_of_zeros(std::uint64_t length) {
    constexpr std::uint64_t RUN = 1ULL << 30;
    auto run_crc = [](std::uint64_t n) { // n <= RUN
        const std::string zero(1, '\0');
        uLong block = crc32(0, reinterpret_cast<const Bytef*>(zero.data()), 1), crc = crc32(0, nullptr, 0);
        for (std::uint64_t bit = 1; n; bit <<= 1) {
            if (n & bit) {
                crc = crc32_combine(crc, block, static_cast<z_off_t>(bit));
                n &= ~bit;
            }
            if (n) block = crc32_combine(block, block, static_cast<z_off_t>(bit));
        }
        return crc;
    };
    uLong crc = crc32(0, nullptr, 0);
    while (length) {
        const std::uint64_t n = std::min(length, RUN);
        crc = crc32_combine(crc, run_crc(n), static_cast<z_off_t>(n));
        length -= n;
    }
    return static_cast<std::uint32_t>(crc);
}

TEST(EntryDecoder, AnEntryBeyondFourGibibytesInflatesWhole) {
    const std::uint64_t repeats = 16'700'000;
    const std::uint64_t size = 1 + 258 * (128 + repeats);
    ASSERT_GT(size, 1ULL << 32);
    if (!inflate_library_built(InflateLibrary::Isal))
        GTEST_SKIP() << "for igzip, whose own counters are 32 bits";
    EntryDecoder decoder(InflateLibrary::Isal);
    decoder.start({EntryCompression::Deflated, size, crc_of_zeros(size)}, from_bytes(zeros_stream(repeats)));
    std::string buffer(1 << 20, '\0');
    std::uint64_t total = 0;
    // A short first read puts an output boundary just past 4 GiB, where the decoder's own checks run.
    for (std::span<char> out(buffer.data(), 1000);; out = buffer) {
        auto n = decoder.read(out); // the CRC check at the end vouches for the bytes
        ASSERT_TRUE(n) << n.error() << " after " << total << " bytes";
        if (*n == 0) break;
        total += *n;
    }
    EXPECT_EQ(total, size);
}

} // namespace
} // namespace launcher::platform
