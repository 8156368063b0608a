// The entry decoder's inflaters on one thread, from memory: ISA-L against zlib, on the text and
// table entries of the game data (deflated by zlib at level 6, as the archive's are). Portable, so
// the Windows build runs it too (scripts/bench-windows, under Wine: all CPU work, which Wine passes
// through). Rounds alternate which side goes first; every entry's size and CRC-32 are checked by
// the decoder on both sides. Options: --rounds N (default 7), --megabytes N (default 256).
#include "corpus_content.h"
#include "memory_decode.h"
#include "platform/inflate.h"
#include "spread.h"

#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace launcher;

namespace {

struct Entry {
    std::string raw; // deflated, no header
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
};

std::string raw_deflate(const std::string& data) {
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::vector<Entry> make_entries(std::uint64_t total) {
    std::vector<Entry> out;
    std::string data;
    bench::Xorshift rng(5);
    for (std::uint64_t made = 0, i = 0; made < total; ++i) {
        const std::uint64_t size = 200'000 + rng.next() % 3'800'000; // 0.2 to 4 MB, like the data's files
        bench::fill_content(data, i % 2 ? bench::Content::Table : bench::Content::Text, size, 100 + i);
        Entry e;
        e.size = size;
        e.crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
        e.raw = raw_deflate(data);
        out.push_back(std::move(e));
        made += size;
    }
    return out;
}

// Seconds for decoding every entry, or a negative figure when an entry did not check out.
double decode_all(const std::vector<Entry>& entries, platform::InflateLibrary library) {
    platform::EntryDecoder decoder(library);
    std::vector<char> out(512 * 1024);
    const auto t0 = std::chrono::steady_clock::now();
    for (const Entry& e : entries) {
        if (!bench::decode_from_memory(decoder, e.raw, e.size, e.crc, out)) return -1;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

int option(int argc, char** argv, const char* name, int fallback) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return std::atoi(argv[i + 1]);
    return fallback;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = option(argc, argv, "--rounds", 7);
    const int megabytes = option(argc, argv, "--megabytes", 256);
    if (!platform::inflate_library_built(platform::InflateLibrary::Isal)) {
        std::printf("this build has no ISA-L\n");
        return 1;
    }
    const std::vector<Entry> entries = make_entries(static_cast<std::uint64_t>(megabytes) * 1'000'000);
    std::uint64_t raw = 0, size = 0;
    for (const Entry& e : entries) {
        raw += e.raw.size();
        size += e.size;
    }
    std::printf(
        "inflate from memory on one thread: %zu text and table entries, %.0f MB -> %.0f MB (%.2f : 1)\n",
        entries.size(), static_cast<double>(raw) / 1e6, static_cast<double>(size) / 1e6,
        static_cast<double>(size) / static_cast<double>(raw));
    // Both sides once untimed: the pages of the input and of the decoder's buffers are touched alike.
    bool ok = decode_all(entries, platform::InflateLibrary::Isal) >= 0 &&
              decode_all(entries, platform::InflateLibrary::Zlib) >= 0;
    std::vector<double> isal, zlib, ratios;
    for (int r = 0; ok && r < rounds; ++r) {
        double a = 0, b = 0;
        if (r % 2 == 0) {
            a = decode_all(entries, platform::InflateLibrary::Isal);
            b = decode_all(entries, platform::InflateLibrary::Zlib);
        } else {
            b = decode_all(entries, platform::InflateLibrary::Zlib);
            a = decode_all(entries, platform::InflateLibrary::Isal);
        }
        ok = a > 0 && b > 0;
        isal.push_back(a);
        zlib.push_back(b);
        ratios.push_back(b / a);
    }
    if (!ok) {
        std::printf("  an entry did not decode to its size and CRC-32\n");
        return 1;
    }
    const auto mb_s = [&](double seconds) { return static_cast<double>(size) / 1e6 / seconds; };
    const bench::Spread i = bench::spread_of(isal), z = bench::spread_of(zlib), q = bench::spread_of(ratios);
    std::printf("  decoder, ISA-L: median %.3f s (%.3f-%.3f), %.0f MB/s of output\n", i.median, i.low, i.high,
                mb_s(i.median));
    std::printf("  decoder, zlib:  median %.3f s (%.3f-%.3f), %.0f MB/s of output\n", z.median, z.low, z.high,
                mb_s(z.median));
    std::printf("  ratio zlib/ISA-L over %d rounds: median %.2f (range %.2f-%.2f)\n", rounds, q.median, q.low,
                q.high);
    std::printf("  outputs verified on both sides (size and CRC-32 of every entry)\n");
    return 0;
}
