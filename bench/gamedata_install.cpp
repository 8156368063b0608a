// Installing the game archive from its three parts, as happens once the last byte of the download
// has arrived: the launcher reads the parts in place, a user without it would run
// `cat parts > merged` and then `bsdtar -xf merged` or `unzip merged`, and `sync`: the launcher
// puts every file on the disk before its installed marker, so the tools' files must be on the disk
// too before their time stops. Every side installs a ZIP64
// archive of about 4.5 GB in 5,564 mixed entries into the same file system; every round times each
// side to its end and samples the file system's used bytes for its peak (the whole file system's:
// other writers on the machine show up in it), and the launcher's peak resident memory. Options:
// --rounds N, --cache DIR (the archive and its parts, 9 GB, are kept there between runs; a run needs
// about 15 GB more there), --cores N,N... (the whole comparison once per core count, pinned to that
// many CPUs; 2 and 4 unless given), --flush per-file|file-system (how the launcher puts its files on
// the disk: fdatasync of each file on its extraction thread, or one syncfs before the marker, the
// default on Linux).
#include "archive_corpus.h"
#include "bench_util.h"
#include "core/install_paths.h"
#include "gamedata/archive.h"

#include <sys/statvfs.h>

#include <atomic>
#include <cstdio>
#include <thread>

using namespace launcher;
namespace fs = std::filesystem;

namespace {

// Where the download host cuts the archive.
constexpr std::uint64_t PART_CUTS[] = {1600000000ULL, 3200000000ULL};

// The three parts beside the cached archive, cut once.
std::vector<fs::path> parts_of(const bench::Corpus& corpus) {
    std::vector<fs::path> parts;
    const std::uint64_t total = fs::file_size(corpus.archive);
    const std::uint64_t bounds[] = {0, PART_CUTS[0], PART_CUTS[1], total};
    for (std::size_t p = 0; p < 3; ++p) {
        fs::path part = corpus.archive;
        part += ".00" + std::to_string(p + 1);
        std::error_code ec;
        if (fs::file_size(part, ec) != bounds[p + 1] - bounds[p] ||
            fs::last_write_time(part, ec) < fs::last_write_time(corpus.archive)) {
            bench::run_command(
                "dd if=" + bench::quoted(corpus.archive) + " of=" + bench::quoted(part) +
                " bs=4M iflag=skip_bytes,count_bytes status=none skip=" + std::to_string(bounds[p]) +
                " count=" + std::to_string(bounds[p + 1] - bounds[p]));
        }
        parts.push_back(part);
    }
    return parts;
}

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

} // namespace

int main(int argc, char** argv) {
    const bench::Options options = bench::parse_options(argc, argv);
    GameDataOptions install;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--flush")
            install.install_flush =
                std::string(argv[i + 1]) == "per-file" ? InstallFlush::PerFile : InstallFlush::FileSystem;
    std::printf("launcher flushes %s\n", install.install_flush == InstallFlush::FileSystem
                                             ? "the file system once (syncfs) before the marker"
                                             : "each file on its extraction thread (fdatasync)");
    bench::CorpusSpec spec;
    spec.name = "install-4g6-v2";
    spec.entries = 5563; // and the installed marker
    spec.average_size = 830 * 1000;
    spec.noise_share_percent = 80;
    spec.seed = 21;
    const bench::Corpus corpus = bench::corpus(options, spec);
    const std::vector<fs::path> parts = parts_of(corpus);
    const double archive_bytes = static_cast<double>(fs::file_size(corpus.archive));
    std::printf("archive: %.2f GB (ZIP64) in 3 parts -> %.2f GB in %zu entries\n", gb(archive_bytes),
                gb(static_cast<double>(corpus.uncompressed)), corpus.entries.size());

    const fs::path work = options.cache / "install-run";
    const fs::path root = work / "root", merged = work / "merged.zip", out = work / "tool";
    auto fresh = [&] {
        fs::remove_all(work);
        fs::create_directories(work);
        ::sync();
    };
    const std::string cat = "cat " + bench::quoted(parts[0]) + " " + bench::quoted(parts[1]) + " " +
                            bench::quoted(parts[2]) + " > " + bench::quoted(merged);
    std::vector<double> our_peaks, bsdtar_peaks, unzip_peaks, our_rss_mib;
    bench::Contender ours{"launcher", fresh,
                          [&] {
                              DiskPeak peak(work);
                              SharedJobState job;
                              job.lock()->phase = JobPhase::extracting();
                              bench::reset_peak_rss();
                              extract_game_archive(GameArchive{parts, "ORVEL-MIXAL-game-data-v1.zip"}, root,
                                                   JobContext{job, {}}, install);
                              our_rss_mib.push_back(static_cast<double>(bench::peak_rss_kib()) / 1024);
                              our_peaks.push_back(static_cast<double>(peak.stop()));
                              return job.snapshot().phase.is(JobPhaseKind::Ready);
                          },
                          [&] { return bench::tree_matches(contents_dir(root), corpus, "contents/"); }};
    auto tool = [&](std::string name, const std::string& extract, std::vector<double>& peaks) {
        return bench::Contender{std::move(name), fresh,
                                [&, extract] {
                                    DiskPeak peak(work);
                                    fs::create_directories(out);
                                    const bool ok = bench::run_command(cat + " && " + extract + " && sync");
                                    peaks.push_back(static_cast<double>(peak.stop()));
                                    return ok;
                                },
                                [&] { return bench::tree_matches(out, corpus, ""); }};
    };
    const bench::Contender bsdtar =
        tool("cat > merged, bsdtar, sync",
             "bsdtar -xf " + bench::quoted(merged) + " -C " + bench::quoted(out), bsdtar_peaks);
    const bench::Contender unzip =
        tool("cat > merged, unzip, sync",
             "unzip -q -o " + bench::quoted(merged) + " -d " + bench::quoted(out), unzip_peaks);

    const bool ok = bench::for_each_core_count(options, {2, 4}, [&] {
        our_peaks.clear();
        bsdtar_peaks.clear();
        unzip_peaks.clear();
        our_rss_mib.clear();
        const bench::Comparison run = bench::compare("last byte -> Ready, from the three parts", ours,
                                                     {bsdtar, unzip}, parts, options.rounds);
        const bench::Spread mine = bench::spread_of(our_peaks), b = bench::spread_of(bsdtar_peaks),
                            u = bench::spread_of(unzip_peaks), rss = bench::spread_of(our_rss_mib);
        std::printf("  peak disk use (parts %.2f GB + what the side wrote): launcher + %.2f GB (%.2f-%.2f), "
                    "cat + bsdtar + %.2f GB (%.2f-%.2f), cat + unzip + %.2f GB (%.2f-%.2f)\n",
                    gb(archive_bytes), gb(mine.median), gb(mine.low), gb(mine.high), gb(b.median), gb(b.low),
                    gb(b.high), gb(u.median), gb(u.low), gb(u.high));
        std::printf("  launcher peak RSS during the install %.1f MiB (%.1f-%.1f)\n", rss.median, rss.low,
                    rss.high);
        return run.ok;
    });
    fs::remove_all(work);
    return ok ? 0 : 1;
}
