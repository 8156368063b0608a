#pragma once
// Realistic game-data archives for the benchmarks, generated once into the bench cache: random
// bytes stored (media that no compressor shrinks), and text and binary tables deflated at 2-4 : 1,
// like the game's own data. Each archive comes with a manifest of its entries (name, size, CRC-32)
// so every side's extracted tree can be checked.
#include "bench_compare.h"
#include "corpus_content.h"

#include <zip.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace launcher::bench {

struct CorpusEntry {
    std::string name;
    Content content = Content::Noise;
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
};

struct Corpus {
    std::filesystem::path archive;
    std::vector<CorpusEntry> entries;
    std::uint64_t uncompressed = 0;
};

inline std::uint32_t crc_of(const std::string& data) {
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// The CRC-32 of a file, read in 1 MiB pieces (so checking never weighs on peak memory).
inline std::uint32_t crc_of_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> buffer(1 << 20);
    uLong crc = crc32(0, nullptr, 0);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const std::streamsize n = in.gcount();
        if (n <= 0) break;
        crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer.data()), static_cast<uInt>(n));
    }
    return static_cast<std::uint32_t>(crc);
}

struct CorpusSpec {
    std::string name; // file name stem in the cache
    std::size_t entries = 0;
    std::uint64_t average_size = 0;
    int noise_share_percent = 50;    // of the entries, the rest alternating text and table
    bool all_large_deflated = false; // the inflate-bound case: every entry deflated text (about 3.5 : 1)
    std::uint64_t seed = 1;
    // Large stored media bundles added to the entries above (real game data packs its video and
    // sound banks this way beside tens of thousands of small files).
    std::size_t bundles = 0;
    std::uint64_t bundle_size = 0;
    std::uint64_t large_entry = 0; // > 0: one stored media entry of this size, LARGE_ENTRY_NAME
};

inline constexpr const char* LARGE_ENTRY_NAME = "contents/media/large.bin";

// The game data's shape: 4.5 GB (ZIP64) in 5,564 entries, four fifths stored media.
inline CorpusSpec install_spec() {
    CorpusSpec s;
    s.name = "install-4g6-v2";
    s.entries = 5563; // and the installed marker
    s.average_size = 830 * 1000;
    s.noise_share_percent = 80;
    s.seed = 21;
    return s;
}

// 10,000 entries of about 400 kB: a third stored media, the rest text and tables.
inline CorpusSpec mixed_spec() {
    CorpusSpec s;
    s.name = "mixed-10k-v2";
    s.entries = 10000;
    s.average_size = 400 * 1000;
    s.noise_share_percent = 35;
    s.seed = 11;
    return s;
}

// Four text entries of about 250 MB: nothing but inflating.
inline CorpusSpec inflate_bound_spec() {
    CorpusSpec s;
    s.name = "deflated-large-v2";
    s.entries = 4;
    s.average_size = 250 * 1000 * 1000;
    s.all_large_deflated = true;
    s.seed = 12;
    return s;
}

// Shaped like real game data: 81,440 files, most of them a few kB to 100 kB (text and tables
// deflated, a third stored), folders a few levels deep, and six stored bundles of 160 MB.
inline CorpusSpec small_files_spec() {
    CorpusSpec s;
    s.name = "small-files-81k-v1";
    s.entries = 81440;
    s.average_size = 18 * 1000;
    s.noise_share_percent = 30;
    s.seed = 31;
    s.bundles = 6;
    s.bundle_size = 160ull * 1000 * 1000;
    return s;
}

inline std::vector<CorpusEntry> plan_entries(const CorpusSpec& spec) {
    std::vector<CorpusEntry> out;
    Xorshift rng(spec.seed);
    for (std::size_t i = 0; i < spec.entries; ++i) {
        CorpusEntry e;
        // Sizes spread from a tenth to about twice the average, a few much larger.
        const std::uint64_t r = rng.next();
        e.size = spec.average_size / 10 + r % (spec.average_size * 19 / 10 + 1);
        if (spec.entries > 100 && i % 97 == 3) e.size *= 8;
        if (spec.all_large_deflated) {
            e.content = Content::Text;
        } else if (static_cast<int>(r >> 40) % 100 < spec.noise_share_percent) {
            e.content = Content::Noise;
        } else {
            e.content = i % 2 ? Content::Text : Content::Table;
        }
        e.name = spec.bundles ? "contents/d" + std::to_string(i % 53) + "/s" + std::to_string(i % 7) + "/e" +
                                    std::to_string(i) + ".bin"
                              : "contents/d" + std::to_string(i % 53) + "/e" + std::to_string(i) + ".bin";
        out.push_back(e);
    }
    for (std::size_t b = 0; b < spec.bundles; ++b) {
        CorpusEntry e;
        e.name = "contents/bundles/bank" + std::to_string(b) + ".pck";
        e.content = Content::Noise;
        e.size = spec.bundle_size + b * 4099;
        out.push_back(e);
    }
    if (spec.large_entry > 0) {
        CorpusEntry large;
        large.name = LARGE_ENTRY_NAME;
        large.size = spec.large_entry;
        out.push_back(large);
    }
    // The installed marker, as in the real data.
    CorpusEntry marker;
    marker.name = "contents/manifest/version_android_zip.manifestenc";
    marker.content = Content::Text;
    marker.size = 512;
    out.push_back(marker);
    return out;
}

// The archive and its manifest, from the cache when an earlier run made them.
inline Corpus corpus(const Options& options, const CorpusSpec& spec) {
    Corpus c;
    c.archive = options.cache / (spec.name + ".zip");
    const auto manifest = options.cache / (spec.name + ".manifest");
    c.entries = plan_entries(spec);
    if (std::filesystem::exists(c.archive) && std::filesystem::exists(manifest)) {
        std::ifstream in(manifest);
        std::map<std::string, std::uint32_t> crcs;
        std::string name;
        std::uint32_t crc = 0;
        while (in >> name >> crc)
            crcs[name] = crc;
        bool complete = true;
        for (auto& e : c.entries) {
            auto it = crcs.find(e.name);
            if (it == crcs.end())
                complete = false;
            else
                e.crc = it->second;
            c.uncompressed += e.size;
        }
        if (complete) return c;
        c.uncompressed = 0;
    }
    std::printf("generating %s (%zu entries) into %s ...\n", spec.name.c_str(), c.entries.size(),
                options.cache.c_str());
    std::fflush(stdout);
    int err = 0;
    zip_t* za = zip_open(c.archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za) {
        std::fprintf(stderr, "cannot create %s\n", c.archive.c_str());
        std::exit(1);
    }
    // libzip reads sources only at close; give it one file per entry through a scratch folder.
    const auto scratch = options.cache / (spec.name + ".parts");
    std::filesystem::create_directories(scratch);
    std::string data;
    for (std::size_t i = 0; i < c.entries.size(); ++i) {
        CorpusEntry& e = c.entries[i];
        fill_content(data, e.content, e.size, spec.seed * 1000003 + i);
        e.crc = crc_of(data);
        c.uncompressed += e.size;
        const auto file = scratch / std::to_string(i);
        std::ofstream(file, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
        zip_source_t* src = zip_source_file(za, file.c_str(), 0, -1);
        const zip_int64_t idx = zip_file_add(za, e.name.c_str(), src, ZIP_FL_ENC_UTF_8);
        zip_set_file_compression(za, static_cast<zip_uint64_t>(idx),
                                 e.content == Content::Noise ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 6);
    }
    if (zip_close(za) != 0) {
        std::fprintf(stderr, "zip_close: %s\n", zip_strerror(za));
        std::exit(1);
    }
    std::filesystem::remove_all(scratch);
    std::ofstream out(manifest);
    for (const auto& e : c.entries)
        out << e.name << ' ' << e.crc << '\n';
    return c;
}

// The extracted tree under `root` holds every entry with its size and CRC (names relative to
// `strip`, e.g. "contents/").
inline bool tree_matches(const std::filesystem::path& root, const Corpus& c, const std::string& strip) {
    // Nothing more than the entries either: a left-over partial file or a stray copy is a fault.
    std::size_t files = 0;
    std::error_code walk;
    for (auto it = std::filesystem::recursive_directory_iterator(root, walk);
         !walk && it != std::filesystem::recursive_directory_iterator(); it.increment(walk)) {
        if (it->is_regular_file()) ++files;
    }
    if (walk || files != c.entries.size()) {
        std::printf("    %s: %zu files, the archive has %zu\n", root.c_str(), files, c.entries.size());
        return false;
    }
    for (const auto& e : c.entries) {
        const auto path = root / e.name.substr(strip.size());
        std::error_code ec;
        if (std::filesystem::file_size(path, ec) != e.size || ec) {
            std::printf("    %s: missing or wrong size\n", path.c_str());
            return false;
        }
        if (crc_of_file(path) != e.crc) {
            std::printf("    %s: wrong content\n", path.c_str());
            return false;
        }
    }
    return true;
}

// The archive cut where the download host cuts it (in thirds when it is smaller than that), as
// three part files beside it, cut once.
inline std::vector<std::filesystem::path> cut_into_parts(const Corpus& corpus) {
    constexpr std::uint64_t CUTS[] = {1600000000ULL, 3200000000ULL};
    std::vector<std::filesystem::path> parts;
    const std::uint64_t total = std::filesystem::file_size(corpus.archive);
    const bool small = total <= CUTS[1];
    const std::uint64_t bounds[] = {0, small ? total / 3 : CUTS[0], small ? total / 3 * 2 : CUTS[1], total};
    for (std::size_t p = 0; p < 3; ++p) {
        std::filesystem::path part = corpus.archive;
        part += ".00" + std::to_string(p + 1);
        std::error_code ec;
        if (std::filesystem::file_size(part, ec) != bounds[p + 1] - bounds[p] ||
            std::filesystem::last_write_time(part, ec) < std::filesystem::last_write_time(corpus.archive)) {
            run_command("dd if=" + quoted(corpus.archive) + " of=" + quoted(part) +
                        " bs=4M iflag=skip_bytes,count_bytes status=none skip=" + std::to_string(bounds[p]) +
                        " count=" + std::to_string(bounds[p + 1] - bounds[p]));
        }
        parts.push_back(part);
    }
    return parts;
}

} // namespace launcher::bench
