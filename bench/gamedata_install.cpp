// Installing the game archive from its three parts, as happens once the last byte of the download
// has arrived: the launcher reads the parts in place, a user without it would run
// `cat parts > merged` and then `bsdtar -xf merged` or `unzip merged`. Two archives: one shaped like
// real game data (81,440 files, most of them under 100 kB, and six stored bundles of 160 MB; ZIP64
// for its entry count) and one of 4.5 GB in 5,564 mixed entries. Two starts: from parts synced and
// read through (warm and clean), and straight after the download (the parts just written, their
// pages still dirty, so the write-back runs while each side works). The launcher puts every file on
// the disk before its installed marker, so the tools run `sync` after extracting, inside their time.
// Every side installs into the
// same file system; every round times each side to its end, checks its tree (sizes, CRCs, and no
// file more), and samples the file system's used bytes for its peak (the whole file system's: other
// writers on the machine show up in it) and each side's peak resident memory.
// Options: --rounds N, --cache DIR (the archives and their parts are kept there between runs: 3.5 GB
// and 9 GB; a run needs up to 15 GB more there), --cores N,N... (the whole comparison once per core
// count, pinned to that many CPUs; 2 and 4 unless given), --corpus small|large|both (both unless
// given), --corpus-from DIR (instead: a tree on disk such as /usr, zipped by Info-ZIP; more than
// once for several trees; --corpus-limit-gb N takes its first N GB), --flush per-file|file-system (how the
// launcher puts its files on the disk: fdatasync of each file on its extraction thread, or syncfs while
// writing and once before the marker, the default on Linux),
// --starts warm,download,unflushed (which starts to compare; the first two unless given): "unflushed"
// shows what the flush costs each side and is NOT the durable comparison: the tools without `sync`,
// the launcher timed to its last file's rename, before its flush. --launcher-only: the launcher's side
// alone, no comparison (to profile it).
#include "archive_corpus.h"
#include "bench_util.h"
#include "core/install_paths.h"
#include "disk_floor.h"
#include "gamedata/archive.h"
#include "platform/files.h"
#include "platform/local_time.h"
#include "tree_corpus.h"

#include <sys/statvfs.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

using namespace launcher;
namespace fs = std::filesystem;

namespace {

std::uint64_t used_bytes(const fs::path& on) {
    struct statvfs st {};
    if (statvfs(on.c_str(), &st) != 0) return 0;
    return static_cast<std::uint64_t>(st.f_blocks - st.f_bfree) * st.f_frsize;
}

// The highest use of a file system while it lives, above what it held when it started.
class DiskPeak {
  public:
    explicit DiskPeak(fs::path on) : on_(std::move(on)), base_(used_bytes(on_)), peak_(base_) {
        sampler_ = std::thread([this] {
            while (!done_) {
                peak_ = std::max(peak_.load(), used_bytes(on_));
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    std::uint64_t stop() {
        done_ = true;
        sampler_.join();
        return std::max(peak_.load(), used_bytes(on_)) - base_;
    }

  private:
    fs::path on_;
    std::uint64_t base_;
    std::atomic<std::uint64_t> peak_;
    std::atomic<bool> done_{false};
    std::thread sampler_;
};

double gb(double bytes) {
    return bytes / 1e9;
}

struct Sides {
    std::vector<double> our_disk, bsdtar_disk, pipe_disk, unzip_disk;
    std::vector<double> our_rss, our_rss_before, bsdtar_rss, pipe_rss, unzip_rss; // MiB
    void clear() { *this = {}; }
};

// This process's resident set now, in KiB (VmRSS).
long rss_kib() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

void print_sides(const Sides& s, double archive_bytes) {
    const bench::Spread mine = bench::spread_of(s.our_disk), b = bench::spread_of(s.bsdtar_disk),
                        p = bench::spread_of(s.pipe_disk), u = bench::spread_of(s.unzip_disk);
    std::printf(
        "  peak disk use (parts %.2f GB + what the side wrote): launcher + %.2f GB (%.2f-%.2f), "
        "cat > merged + bsdtar + %.2f GB (%.2f-%.2f), cat | bsdtar + %.2f GB (%.2f-%.2f), cat + unzip "
        "+ %.2f GB (%.2f-%.2f)\n",
        gb(archive_bytes), gb(mine.median), gb(mine.low), gb(mine.high), gb(b.median), gb(b.low), gb(b.high),
        gb(p.median), gb(p.low), gb(p.high), gb(u.median), gb(u.low), gb(u.high));
    const bench::Spread r = bench::spread_of(s.our_rss), r0 = bench::spread_of(s.our_rss_before),
                        rb = bench::spread_of(s.bsdtar_rss), rp = bench::spread_of(s.pipe_rss),
                        ru = bench::spread_of(s.unzip_rss);
    std::printf("  peak RSS of the whole process: launcher's install %.1f MiB (%.1f-%.1f; %.1f before it "
                "started), cat > merged + bsdtar %.1f MiB (%.1f-%.1f), cat | bsdtar %.1f MiB (%.1f-%.1f), "
                "unzip side %.1f MiB (%.1f-%.1f)\n",
                r.median, r.low, r.high, r0.median, rb.median, rb.low, rb.high, rp.median, rp.low, rp.high,
                ru.median, ru.low, ru.high);
}

enum class Start { Warm, AfterDownload, Unflushed };

bool run_corpus(const bench::Options& options, const GameDataOptions& install,
                const std::vector<Start>& starts, const bench::Corpus& corpus, bool launcher_only) {
    const std::vector<fs::path> parts = bench::cut_into_parts(corpus);
    const double archive_bytes = static_cast<double>(fs::file_size(corpus.archive));
    std::printf("archive %s: %.2f GB in 3 parts -> %.2f GB in %zu entries\n", corpus.archive.c_str(),
                gb(archive_bytes), gb(static_cast<double>(corpus.uncompressed)), corpus.entries.size());

    const fs::path work = options.cache / "install-run";
    const fs::path root = work / "root", merged = work / "merged.zip", out = work / "tool";
    // Straight after the download the sides read fresh copies of the parts, written just before.
    const fs::path fresh_parts = work / "parts";
    bool after_download = false;
    bool unflushed = false;
    auto inputs = [&] {
        if (!after_download) return parts;
        std::vector<fs::path> copies;
        for (const fs::path& p : parts)
            copies.push_back(fresh_parts / p.filename());
        return copies;
    };
    auto fresh = [&] {
        fs::remove_all(work);
        fs::create_directories(work);
        ::sync();
        if (after_download) {
            fs::create_directories(fresh_parts);
            for (const fs::path& p : parts)
                fs::copy_file(p, fresh_parts / p.filename());
        }
    };
    auto cat_args = [&] {
        const auto in = inputs();
        return "cat " + bench::quoted(in[0]) + " " + bench::quoted(in[1]) + " " + bench::quoted(in[2]);
    };
    Sides sides;
    // Without the flush: the launcher's time up to its last file's rename, before its flush (the
    // observer of its disk steps costs it a little).
    using Clock = std::chrono::steady_clock;
    Clock::time_point started{}, last_file{};
    bool flushed = false;
    bench::Contender ours{"launcher", fresh,
                          [&] {
                              DiskPeak peak(work);
                              SharedGameDataState job;
                              job.lock()->phase = GameDataPhase::extracting();
                              bench::reset_peak_rss();
                              sides.our_rss_before.push_back(static_cast<double>(rss_kib()) / 1024);
                              flushed = false;
                              if (unflushed) {
                                  platform::observe_disk_steps([&](platform::DiskStep step, const fs::path&) {
                                      if (step == platform::DiskStep::FileSystemSynced) flushed = true;
                                      if (step == platform::DiskStep::Renamed && !flushed)
                                          last_file = Clock::now();
                                  });
                              }
                              started = Clock::now();
                              extract_game_archive(GameArchive{inputs(), "ORVEL-MIXAL-game-data-v1.zip"},
                                                   root, GameDataTask{job, {}}, install);
                              platform::observe_disk_steps({});
                              sides.our_rss.push_back(static_cast<double>(bench::peak_rss_kib()) / 1024);
                              sides.our_disk.push_back(static_cast<double>(peak.stop()));
                              const GameDataPhase end = job.snapshot().phase;
                              if (!end.is(GameDataPhaseKind::Ready))
                                  std::printf("  the install ended: %s\n", end.failure.c_str());
                              return end.is(GameDataPhaseKind::Ready) && (!unflushed || flushed);
                          },
                          [&] { return bench::tree_matches(contents_dir(root), corpus, "contents/"); }};
    bench::Contender ours_unflushed = ours;
    ours_unflushed.name = "launcher up to its flush";
    const auto up_to_flush = [&](double) {
        return std::chrono::duration<double>(last_file - started).count();
    };
    // `extract` follows `cat parts`: " > merged && tool merged" or " | tool -".
    auto tool = [&](std::string name, std::string extract, std::vector<double>& disk,
                    std::vector<double>& rss) {
        return bench::Contender{std::move(name), fresh,
                                [&, extract] {
                                    DiskPeak peak(work);
                                    fs::create_directories(out);
                                    const long kib = bench::run_command_peak_rss_kib(
                                        cat_args() + extract + (unflushed ? "" : " && sync"));
                                    disk.push_back(static_cast<double>(peak.stop()));
                                    rss.push_back(static_cast<double>(kib) / 1024);
                                    return kib >= 0;
                                },
                                [&] { return bench::tree_matches(out, corpus, ""); }};
    };
    bench::Contender bsdtar = tool("cat > merged, bsdtar, sync",
                                   " > " + bench::quoted(merged) + " && bsdtar -xf " + bench::quoted(merged) +
                                       " -C " + bench::quoted(out),
                                   sides.bsdtar_disk, sides.bsdtar_rss);
    bench::Contender pipe = tool("cat | bsdtar -x, sync", " | bsdtar -xf - -C " + bench::quoted(out),
                                 sides.pipe_disk, sides.pipe_rss);
    bench::Contender unzip = tool("cat > merged, unzip, sync",
                                  " > " + bench::quoted(merged) + " && unzip -q -o " + bench::quoted(merged) +
                                      " -d " + bench::quoted(out),
                                  sides.unzip_disk, sides.unzip_rss);
    // The disk floor: as many writers as cores, the output's bytes, then sync; and the same writers
    // making the output's own files.
    bench::DiskFloor floor_writer;
    const fs::path floor_dir = work / "floor";
    unsigned writers = 1;
    bench::Contender floor{"disk floor: writers + sync",
                           [&] {
                               fresh();
                               fs::create_directories(floor_dir);
                               floor_writer.prepare();
                           },
                           [&] { return floor_writer.write(floor_dir, corpus.uncompressed, writers); },
                           [&] { return bench::DiskFloor::verify(floor_dir, corpus.uncompressed, writers); },
                           true};
    bench::Contender files_floor{"disk floor: writers, same files + sync",
                                 [&] {
                                     fresh();
                                     fs::create_directories(floor_dir);
                                     floor_writer.prepare();
                                 },
                                 [&] { return floor_writer.write_files(floor_dir, corpus.entries, writers); },
                                 [&] { return bench::DiskFloor::verify_files(floor_dir, corpus.entries); },
                                 true};

    const bool ok = bench::for_each_core_count(options, {2, 4}, [&] {
        writers = static_cast<unsigned>(bench::allowed_cpus().size());
        floor.name = std::to_string(writers) + " writers + sync (floor)";
        files_floor.name = std::to_string(writers) + " writers, same files + sync";
        bool all = true;
        for (Start start : starts) {
            after_download = start == Start::AfterDownload;
            unflushed = start == Start::Unflushed;
            sides.clear();
            if (unflushed && install.install_flush != InstallFlush::FileSystem) {
                std::printf("without the flush: only with --flush file-system\n");
                continue;
            }
            auto plain = [](bench::Contender c) {
                c.name.resize(c.name.size() - std::string(", sync").size());
                return c;
            };
            const bench::Comparison run =
                unflushed
                    ? bench::compare("WITHOUT THE FLUSH (not durable, only what the flush costs): the tools "
                                     "without sync, the launcher up to its flush; parts synced and warm",
                                     ours_unflushed, {plain(bsdtar), plain(pipe), plain(unzip)}, parts,
                                     options.rounds, true, up_to_flush)
                    : bench::compare(after_download
                                         ? "last byte -> Ready, straight after the download (parts "
                                           "just written, not synced)"
                                         : "last byte -> Ready, from the three parts synced and warm",
                                     ours,
                                     launcher_only ? std::vector<bench::Contender>{}
                                                   : std::vector{bsdtar, pipe, unzip, floor, files_floor},
                                     parts, options.rounds, !after_download);
            print_sides(sides, archive_bytes);
            all = run.ok && all;
        }
        return all;
    });
    fs::remove_all(work);
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    platform::settle_local_time_zone(); // as the launcher does at its start
    const bench::Options options = bench::parse_options(argc, argv);
    std::string which = "both";
    GameDataOptions install;
    std::vector<Start> starts;
    bool launcher_only = false;
    for (int i = 1; i < argc; ++i)
        launcher_only = launcher_only || std::string(argv[i]) == "--launcher-only";
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--corpus") which = argv[i + 1];
        if (std::string(argv[i]) == "--starts") {
            const std::string list = argv[i + 1];
            if (list.find("warm") != std::string::npos) starts.push_back(Start::Warm);
            if (list.find("download") != std::string::npos) starts.push_back(Start::AfterDownload);
            if (list.find("unflushed") != std::string::npos) starts.push_back(Start::Unflushed);
        }
        if (std::string(argv[i]) == "--flush")
            install.install_flush =
                std::string(argv[i + 1]) == "per-file" ? InstallFlush::PerFile : InstallFlush::FileSystem;
    }
    std::printf("launcher flushes %s\n",
                install.install_flush == InstallFlush::FileSystem
                    ? "the file system (syncfs) while it writes and once before the marker"
                    : "each file on its extraction thread (fdatasync)");
    if (starts.empty()) starts = {Start::Warm, Start::AfterDownload};
    const bench::TreeCorpusOptions trees = bench::tree_corpus_options(argc, argv);
    if (!trees.trees.empty())
        return run_corpus(options, install, starts, bench::corpus_from_trees(options, trees), launcher_only)
                   ? 0
                   : 1;
    bool ok = true;
    if (which == "small" || which == "both")
        ok = run_corpus(options, install, starts, bench::corpus(options, bench::small_files_spec()),
                        launcher_only) &&
             ok;
    if (which == "large" || which == "both")
        ok = run_corpus(options, install, starts, bench::corpus(options, bench::install_spec()),
                        launcher_only) &&
             ok;
    return ok ? 0 : 1;
}
