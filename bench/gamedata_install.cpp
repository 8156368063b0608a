// Installing the game archive from its three parts, as happens once the last byte of the download
// has arrived: the launcher reads the parts in place, a user without it would run
// `cat parts > merged && bsdtar -xf merged`. Both sides install the same ZIP64 archive of mixed
// entries into the same file system, in alternating order over several rounds; each round syncs and
// warms the parts alike, times each side to its end, samples the file system's used bytes for the
// peak, and checks every installed file's size and CRC-32 against the archive's directory.
//
// usage: bench_gamedata_install [ROUNDS]   (default 3)
// The archive is built once into $ORVEL_BENCH_CACHE (default ~/.cache/orvel-bench) and kept.
#include "bench_util.h"
#include "core/install_paths.h"
#include "gamedata/archive.h"

#include <sys/statvfs.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

using namespace launcher;
namespace fs = std::filesystem;

namespace {

constexpr const char* LAYOUT = "orvel-bench-archive v1"; // change when the archive below changes
constexpr std::uint64_t PART_CUTS[] = {1600000000ULL, 3200000000ULL};

struct Entry {
    std::string name;
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
};

fs::path cache_dir() {
    if (const char* env = std::getenv("ORVEL_BENCH_CACHE")) return env;
    const char* home = std::getenv("HOME");
    return fs::path(home ? home : "/tmp") / ".cache" / "orvel-bench";
}

std::uint32_t next(std::uint32_t& x) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

// About 4.6 GB in 5,564 entries laid out as game data is: thousands of small files (a third of them
// text that deflates), sixty large stored assets and four very large ones, the marker among them.
void build_archive(const fs::path& zip_path) {
    std::string noise(256u << 20, '\0');
    std::uint32_t x = 2463534242u;
    for (std::size_t i = 0; i < noise.size(); i += 4) {
        const std::uint32_t v = next(x);
        std::memcpy(&noise[i], &v, 4);
    }
    std::string text;
    for (int line = 0; text.size() < (16u << 20); ++line)
        text += "entity_id=" + std::to_string(line % 9973) + " level=" + std::to_string(line % 90) +
                " name=\"banner_rate_up_" + std::to_string(line % 311) + "\" weight=0.125\n";

    int err = 0;
    zip_t* za = zip_open(zip_path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za) throw std::runtime_error("zip_open failed");
    auto add = [&](const std::string& name, const char* data, std::uint64_t size, bool deflate) {
        zip_source_t* src = zip_source_buffer(za, data, size, 0);
        const zip_int64_t index = zip_file_add(za, name.c_str(), src, ZIP_FL_ENC_UTF_8);
        if (index < 0) throw std::runtime_error("cannot add " + name);
        zip_set_file_compression(za, static_cast<zip_uint64_t>(index),
                                 deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 6);
    };
    std::uint32_t r = 12345;
    for (int i = 0; i < 5500; ++i) {
        // log-uniform from 1 KiB to 1 MiB
        const double t = static_cast<double>(next(r) % 10000) / 10000.0;
        const std::uint64_t size = static_cast<std::uint64_t>(1024.0 * std::pow(1024.0, t));
        const bool deflate = i % 3 == 0;
        const std::string& from = deflate ? text : noise;
        const std::uint64_t offset = next(r) % (from.size() - size);
        add("contents/assets/d" + std::to_string(i % 64) + "/f" + std::to_string(i) +
                (deflate ? ".txt" : ".bin"),
            from.data() + offset, size, deflate);
        if (i == 2750) add(std::string(INSTALLED_MARKER_ENTRY), noise.data(), 4096, false);
    }
    for (int i = 0; i < 63; ++i) {
        const std::uint64_t size = i < 4 ? (150u << 20) : ((20u << 20) + (next(r) % (80u << 20)));
        add("contents/bundles/b" + std::to_string(i) + ".pak", noise.data() + next(r) % (noise.size() - size),
            size, false);
    }
    std::printf("writing the archive (once)...\n");
    std::fflush(stdout);
    if (zip_close(za) != 0) throw std::runtime_error(std::string("zip_close: ") + zip_strerror(za));
}

std::vector<Entry> read_directory(const fs::path& zip_path) {
    zip_t* za = zip_open(zip_path.c_str(), ZIP_RDONLY, nullptr);
    if (!za) throw std::runtime_error("cannot reopen the archive");
    std::vector<Entry> out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st);
        out.push_back({st.name, st.size, st.crc});
    }
    zip_close(za);
    return out;
}

// The parts and the directory's list, built once.
std::vector<fs::path> prepare(const fs::path& cache, std::vector<Entry>& entries) {
    const std::vector<fs::path> parts = {cache / "ORVEL-MIXAL-game-data-v1.zip.001",
                                         cache / "ORVEL-MIXAL-game-data-v1.zip.002",
                                         cache / "ORVEL-MIXAL-game-data-v1.zip.003"};
    const fs::path stamp = cache / "layout", list = cache / "entries.tsv";
    std::ifstream in_stamp(stamp);
    std::string got;
    std::getline(in_stamp, got);
    if (got != LAYOUT) {
        fs::create_directories(cache);
        const fs::path whole = cache / "whole.zip";
        build_archive(whole);
        entries = read_directory(whole);
        std::ofstream out(list);
        for (const auto& e : entries)
            out << e.name << '\t' << e.size << '\t' << e.crc << '\n';
        std::ifstream src(whole, std::ios::binary);
        std::vector<char> buffer(8u << 20);
        const std::uint64_t total = fs::file_size(whole);
        const std::uint64_t bounds[] = {0, PART_CUTS[0], PART_CUTS[1], total};
        for (std::size_t p = 0; p < 3; ++p) {
            std::ofstream dst(parts[p], std::ios::binary | std::ios::trunc);
            for (std::uint64_t left = bounds[p + 1] - bounds[p]; left > 0;) {
                const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
                src.read(buffer.data(), static_cast<std::streamsize>(n));
                dst.write(buffer.data(), static_cast<std::streamsize>(n));
                left -= n;
            }
        }
        fs::remove(whole);
        std::ofstream(stamp) << LAYOUT << '\n';
    } else {
        std::ifstream in(list);
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            Entry e;
            std::getline(fields, e.name, '\t');
            fields >> e.size >> e.crc;
            entries.push_back(e);
        }
    }
    return parts;
}

// Every file entry where `folder` (prefix removed or not) should hold it, with its size and CRC-32.
bool check(const fs::path& folder, const std::vector<Entry>& entries, bool strip_contents) {
    std::vector<char> buffer(4u << 20);
    for (const auto& e : entries) {
        if (e.name.back() == '/') continue;
        const fs::path file = folder / (strip_contents ? e.name.substr(std::strlen("contents/")) : e.name);
        std::ifstream in(file, std::ios::binary);
        if (!in) return std::fprintf(stderr, "missing %s\n", file.c_str()), false;
        uLong crc = crc32(0, nullptr, 0);
        std::uint64_t size = 0;
        while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
            crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer.data()), static_cast<uInt>(in.gcount()));
            size += static_cast<std::uint64_t>(in.gcount());
        }
        if (size != e.size || crc != e.crc)
            return std::fprintf(stderr, "wrong bytes in %s\n", file.c_str()), false;
    }
    return true;
}

std::uint64_t used_bytes(const fs::path& on) {
    struct statvfs st {};
    if (statvfs(on.c_str(), &st) != 0) return 0;
    return static_cast<std::uint64_t>(st.f_blocks - st.f_bfree) * st.f_frsize;
}

struct SideResult {
    double seconds = -1;
    std::uint64_t peak_extra = 0; // beyond what the file system held when the side started
    bool ok = false;
};

// Times `body` while a sampler notes the file system's highest use.
SideResult measure(const fs::path& on, const std::function<bool()>& body) {
    std::atomic<bool> done{false};
    const std::uint64_t base = used_bytes(on);
    std::uint64_t peak = base;
    std::thread sampler([&] {
        while (!done) {
            peak = std::max(peak, used_bytes(on));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    SideResult r;
    bool ok = false;
    r.seconds = bench::seconds_of([&] { ok = body(); });
    done = true;
    sampler.join();
    r.peak_extra = std::max(peak, used_bytes(on)) - base;
    r.ok = ok;
    return r;
}

double gb(std::uint64_t bytes) {
    return static_cast<double>(bytes) / 1e9;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const fs::path cache = cache_dir();
    std::vector<Entry> entries;
    const std::vector<fs::path> parts = prepare(cache, entries);
    std::uint64_t parts_bytes = 0;
    for (const auto& p : parts)
        parts_bytes += fs::file_size(p);
    std::uint64_t files_bytes = 0;
    for (const auto& e : entries)
        files_bytes += e.size;
    std::printf("archive: %.2f GB in 3 parts, %zu entries, %.2f GB of files (ZIP64)\n", gb(parts_bytes),
                entries.size(), gb(files_bytes));

    const fs::path run = cache / "run";
    auto reset = [&] {
        fs::remove_all(run);
        fs::create_directories(run);
        bench::time_command("sync");
        bench::time_command("cat '" + parts[0].string() + "' '" + parts[1].string() + "' '" +
                            parts[2].string() + "' > /dev/null");
    };
    auto ours = [&] {
        SharedJobState job;
        job.lock()->phase = JobPhase::extracting();
        extract_game_archive(GameArchive{parts, "ORVEL-MIXAL-game-data-v1.zip"}, run, JobContext{job, {}, {}},
                             {});
        return job.snapshot().phase.is(JobPhaseKind::Ready);
    };
    auto theirs = [&] {
        fs::create_directories(run / "out");
        return bench::time_command("cat '" + parts[0].string() + "' '" + parts[1].string() + "' '" +
                                   parts[2].string() + "' > '" + (run / "merged.zip").string() +
                                   "' && bsdtar -xf '" + (run / "merged.zip").string() + "' -C '" +
                                   (run / "out").string() + "'") >= 0;
    };

    std::vector<double> ratios, our_times, their_times, our_peaks, their_peaks;
    bool all_ok = true;
    for (int round = 0; round < rounds; ++round) {
        SideResult a, b;
        for (int turn = 0; turn < 2; ++turn) {
            const bool launcher_side = (turn == 0) == (round % 2 == 0);
            reset();
            if (launcher_side) {
                a = measure(run, ours);
                a.ok = a.ok && check(contents_dir(run), entries, true);
            } else {
                b = measure(run, theirs);
                b.ok = b.ok && check(run / "out", entries, false);
            }
        }
        all_ok = all_ok && a.ok && b.ok;
        std::printf("round %d: launcher %6.2f s, peak +%.2f GB %s | cat + bsdtar %6.2f s, peak +%.2f GB %s | "
                    "ratio %.2f\n",
                    round + 1, a.seconds, gb(a.peak_extra), a.ok ? "ok" : "WRONG", b.seconds,
                    gb(b.peak_extra), b.ok ? "ok" : "WRONG", b.seconds / a.seconds);
        std::fflush(stdout);
        ratios.push_back(b.seconds / a.seconds);
        our_times.push_back(a.seconds);
        their_times.push_back(b.seconds);
        our_peaks.push_back(gb(a.peak_extra));
        their_peaks.push_back(gb(b.peak_extra));
    }
    fs::remove_all(run);

    std::printf("last byte -> Ready: launcher %.2f s, cat + bsdtar %.2f s (medians of %d rounds)\n",
                median(our_times), median(their_times), rounds);
    std::printf("ratio (cat + bsdtar / launcher): median %.2f, range %.2f .. %.2f\n", median(ratios),
                *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()));
    std::printf("peak disk use: launcher parts %.2f + %.2f GB, cat + bsdtar parts %.2f + %.2f GB (medians)\n",
                gb(parts_bytes), median(our_peaks), gb(parts_bytes), median(their_peaks));
    return all_ok ? 0 : 1;
}
