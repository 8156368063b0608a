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
// given), --flush per-file|file-system (how the launcher puts its files on the disk: fdatasync of
// each file on its extraction thread, or syncfs while writing and once before the marker, the
// default on Linux),
// --starts warm,download,unflushed (which starts to compare; the first two unless given): "unflushed"
// shows what the flush costs each side and is NOT the durable comparison: the tools without `sync`,
// the launcher timed to its last file's rename, before its flush.
#include "archive_corpus.h"
#include "bench_util.h"
#include "core/install_paths.h"
#include "gamedata/archive.h"
#include "platform/files.h"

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
    std::vector<double> our_disk, bsdtar_disk, unzip_disk;
    std::vector<double> our_rss, bsdtar_rss, unzip_rss; // MiB
    void clear() { *this = {}; }
};

void print_sides(const Sides& s, double archive_bytes) {
    const bench::Spread mine = bench::spread_of(s.our_disk), b = bench::spread_of(s.bsdtar_disk),
                        u = bench::spread_of(s.unzip_disk);
    std::printf("  peak disk use (parts %.2f GB + what the side wrote): launcher + %.2f GB (%.2f-%.2f), "
                "cat + bsdtar + %.2f GB (%.2f-%.2f), cat + unzip + %.2f GB (%.2f-%.2f)\n",
                gb(archive_bytes), gb(mine.median), gb(mine.low), gb(mine.high), gb(b.median), gb(b.low),
                gb(b.high), gb(u.median), gb(u.low), gb(u.high));
    const bench::Spread r = bench::spread_of(s.our_rss), rb = bench::spread_of(s.bsdtar_rss),
                        ru = bench::spread_of(s.unzip_rss);
    std::printf(
        "  peak RSS: launcher %.1f MiB (%.1f-%.1f), bsdtar side %.1f MiB (%.1f-%.1f), unzip side %.1f "
        "MiB (%.1f-%.1f)\n",
        r.median, r.low, r.high, rb.median, rb.low, rb.high, ru.median, ru.low, ru.high);
}

enum class Start { Warm, AfterDownload, Unflushed };

bool run_corpus(const bench::Options& options, const GameDataOptions& install,
                const std::vector<Start>& starts, const bench::CorpusSpec& spec) {
    const bench::Corpus corpus = bench::corpus(options, spec);
    const std::vector<fs::path> parts = bench::cut_into_parts(corpus);
    const double archive_bytes = static_cast<double>(fs::file_size(corpus.archive));
    std::printf("archive %s: %.2f GB in 3 parts -> %.2f GB in %zu entries\n", spec.name.c_str(),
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
    auto cat_line = [&] {
        const auto in = inputs();
        return "cat " + bench::quoted(in[0]) + " " + bench::quoted(in[1]) + " " + bench::quoted(in[2]) +
               " > " + bench::quoted(merged);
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
                              return job.snapshot().phase.is(GameDataPhaseKind::Ready) &&
                                     (!unflushed || flushed);
                          },
                          [&] { return bench::tree_matches(contents_dir(root), corpus, "contents/"); }};
    bench::Contender ours_unflushed = ours;
    ours_unflushed.name = "launcher up to its flush";
    const auto up_to_flush = [&](double) {
        return std::chrono::duration<double>(last_file - started).count();
    };
    auto tool = [&](std::string name, std::string extract, std::vector<double>& disk,
                    std::vector<double>& rss) {
        return bench::Contender{std::move(name), fresh,
                                [&, extract] {
                                    DiskPeak peak(work);
                                    fs::create_directories(out);
                                    const long kib = bench::run_command_peak_rss_kib(
                                        cat_line() + " && " + extract + (unflushed ? "" : " && sync"));
                                    disk.push_back(static_cast<double>(peak.stop()));
                                    rss.push_back(static_cast<double>(kib) / 1024);
                                    return kib >= 0;
                                },
                                [&] { return bench::tree_matches(out, corpus, ""); }};
    };
    bench::Contender bsdtar = tool("cat > merged, bsdtar, sync",
                                   "bsdtar -xf " + bench::quoted(merged) + " -C " + bench::quoted(out),
                                   sides.bsdtar_disk, sides.bsdtar_rss);
    bench::Contender unzip = tool("cat > merged, unzip, sync",
                                  "unzip -q -o " + bench::quoted(merged) + " -d " + bench::quoted(out),
                                  sides.unzip_disk, sides.unzip_rss);

    const bool ok = bench::for_each_core_count(options, {2, 4}, [&] {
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
                                     ours_unflushed, {plain(bsdtar), plain(unzip)}, parts, options.rounds,
                                     true, up_to_flush)
                    : bench::compare(after_download
                                         ? "last byte -> Ready, straight after the download (parts "
                                           "just written, not synced)"
                                         : "last byte -> Ready, from the three parts synced and warm",
                                     ours, {bsdtar, unzip}, parts, options.rounds, !after_download);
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
    const bench::Options options = bench::parse_options(argc, argv);
    std::string which = "both";
    GameDataOptions install;
    std::vector<Start> starts;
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
    const bench::CorpusSpec large = bench::install_spec();
    bool ok = true;
    if (which == "small" || which == "both")
        ok = run_corpus(options, install, starts, bench::small_files_spec()) && ok;
    if (which == "large" || which == "both") ok = run_corpus(options, install, starts, large) && ok;
    return ok ? 0 : 1;
}
