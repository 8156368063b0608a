// Inflating the deflated entries of the bench archives on one core, from memory: the launcher's
// entry decoder (ISA-L) against the same decoder over zlib, libzip's own reading (what extraction
// used before) and libdeflate, which needs each entry whole in memory. Every side checks every
// entry's CRC-32. The figure that chose the library. Options: --rounds N, --cache DIR.
#include "archive_corpus.h"
#include "bench_util.h"
#include "memory_decode.h"
#include "platform/inflate.h"

#include <libdeflate.h>

#include <cstring>

using namespace launcher;

namespace {

// Loads the deflated entries of an archive into memory still compressed, then times four ways of
// inflating that same set. deflated_entries fills a vector of these records once per archive;
// decode_all and libdeflate_all read the bytes from raw, while libzip_all uses index to reopen the
// entry in the archive itself. Each of the three yields one pass or fail for the whole set, which
// bench_archive wraps as contenders and hands to the comparison. The process is pinned before the
// first archive is measured.
struct RawEntry {
    std::uint64_t index = 0;
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
    std::string raw;
};

// The deflated entries of `archive`, raw, up to about `budget` uncompressed bytes.
std::vector<RawEntry> deflated_entries(const std::filesystem::path& archive, std::uint64_t budget) {
    std::vector<RawEntry> out;
    int err = 0;
    zip_t* za = zip_open(archive.c_str(), ZIP_RDONLY, &err);
    if (!za) return out;
    std::uint64_t total = 0;
    // The budget is tested before an entry is added, so the last one may overshoot: at 599 MB of a
    // 600 MB budget, a 4 MB entry is still taken and the total ends at 603 MB.
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0) && total < budget; ++i) {
        zip_stat_t st;
        if (zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st) != 0 || st.comp_method != ZIP_CM_DEFLATE)
            continue;
        // The archive's own index is kept because skipped entries make it differ from the position
        // in out: if entry 0 is stored and entry 1 deflated, out[0].index is 1.
        RawEntry e{static_cast<std::uint64_t>(i), st.size, st.crc, std::string(st.comp_size, '\0')};
        // ZIP_FL_COMPRESSED makes libzip hand over the deflate stream as it lies in the archive,
        // which is why raw is sized by comp_size and not by size.
        zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(i), ZIP_FL_COMPRESSED);
        const zip_int64_t n = zip_fread(f, e.raw.data(), e.raw.size());
        zip_fclose(f);
        if (n != static_cast<zip_int64_t>(e.raw.size())) continue;
        total += e.size;
        out.push_back(std::move(e));
    }
    zip_discard(za);
    return out;
}

bool decode_all(const std::vector<RawEntry>& entries, platform::InflateLibrary library) {
    platform::EntryDecoder decoder(library);
    std::vector<char> out(512 * 1024);
    for (const RawEntry& e : entries) {
        if (!bench::decode_from_memory(decoder, e.raw, e.size, e.crc, out)) return false;
    }
    return true;
}

bool libzip_all(const std::filesystem::path& archive, const std::vector<RawEntry>& entries) {
    int err = 0;
    zip_t* za = zip_open(archive.c_str(), ZIP_RDONLY, &err);
    std::vector<char> out(512 * 1024);
    bool ok = za != nullptr;
    for (const RawEntry& e : entries) {
        zip_file_t* f = ok ? zip_fopen_index(za, e.index, 0) : nullptr;
        if (!f) return false;
        zip_int64_t n;
        // Reads until zip_fread returns 0 at the end or a negative value on an error; each read
        // overwrites the last, as only the outcome counts.
        while ((n = zip_fread(f, out.data(), out.size())) > 0) {
        }
        ok = ok && n == 0;
        zip_fclose(f);
    }
    if (za) zip_discard(za);
    return ok;
}

bool libdeflate_all(const std::vector<RawEntry>& entries) {
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    std::vector<char> whole;
    bool ok = true;
    for (const RawEntry& e : entries) {
        whole.resize(e.size);
        std::size_t got = 0;
        // Once ok is false the short circuit skips the remaining entries' work. With got passed,
        // libdeflate accepts a stream that ends short of the buffer, so the length has to be
        // compared separately below.
        ok = ok && libdeflate_deflate_decompress(d, e.raw.data(), e.raw.size(), whole.data(), e.size, &got) ==
                       LIBDEFLATE_SUCCESS;
        ok = ok && got == e.size && libdeflate_crc32(0, whole.data(), got) == e.crc;
    }
    libdeflate_free_decompressor(d);
    return ok;
}

bool bench_archive(const bench::Options& options, const bench::Corpus& corpus, const std::string& title) {
    const std::vector<RawEntry> entries = deflated_entries(corpus.archive, 600'000'000);
    std::uint64_t raw = 0, size = 0;
    for (const auto& e : entries) {
        raw += e.raw.size();
        size += e.size;
    }
    std::printf("%s: %zu deflated entries, %.0f MB -> %.0f MB (%.2f : 1)\n", title.c_str(), entries.size(),
                static_cast<double>(raw) / 1e6, static_cast<double>(size) / 1e6,
                static_cast<double>(size) / static_cast<double>(raw));
    auto side = [&](std::string name, std::function<bool()> run) {
        // The flag lives on the heap because both lambdas outlive this call: the run stores its
        // result there and the check reads it back, false until a first run.
        auto ok = std::make_shared<bool>(false);
        return bench::Contender{std::move(name), [] {}, [run, ok] { return *ok = run(); },
                                [ok] { return *ok; }};
    };
    const auto ours =
        side("decoder, ISA-L", [&] { return decode_all(entries, platform::InflateLibrary::Isal); });
    const auto zlib =
        side("decoder, zlib", [&] { return decode_all(entries, platform::InflateLibrary::Zlib); });
    const auto libzip = side("libzip zip_fread", [&] { return libzip_all(corpus.archive, entries); });
    const auto whole = side("libdeflate, whole entries", [&] { return libdeflate_all(entries); });
    const auto result = bench::compare("inflate on one core, " + title, ours, {zlib, libzip, whole},
                                       {corpus.archive}, options.rounds);
    // Throughput counts uncompressed bytes in decimal megabytes: 600 MB in 0.5 s prints 1200 MB/s.
    for (const double s : result.ours)
        std::printf("  decoder, ISA-L: %.0f MB/s of output\n", static_cast<double>(size) / 1e6 / s);
    return result.ok;
}

} // namespace

int main(int argc, char** argv) {
    const bench::Options options = bench::parse_options(argc, argv);
    if (!platform::inflate_library_built(platform::InflateLibrary::Isal)) {
        std::printf("this build has no ISA-L\n");
        return 1;
    }
    const std::vector<int> cpus = bench::allowed_cpus();
    bench::pin_to(cpus, 1);
    const bench::CorpusSpec mixed = bench::mixed_spec();
    const bench::CorpusSpec inflate_bound = bench::inflate_bound_spec();
    bool ok = bench_archive(options, bench::corpus(options, mixed), "the mixed archive's text and tables");
    // The call stands left of && so the second archive is measured even when the first failed.
    ok = bench_archive(options, bench::corpus(options, inflate_bound), "the large text entries") && ok;
    return ok ? 0 : 1;
}
