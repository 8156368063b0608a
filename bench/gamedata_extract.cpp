// Extracting realistic game-data archives: the launcher's extraction against `unzip` and `bsdtar`,
// on a mixed archive (stored media, deflated text and tables) and an inflate-bound one. Options:
// --rounds N, --cache DIR (generated archives are kept there between runs), --cores N,N... (each case
// once per core count, pinned to that many CPUs; 2 and 4 unless given).
#include "archive_corpus.h"
#include "bench_util.h"
#include "core/install_paths.h"
#include "gamedata/archive.h"
#include "platform/local_time.h"

#include <cstdio>

using namespace launcher;

namespace {

// Returns the comparison's verdict for one archive. The three contenders unpack the same zip into
// sibling directories of one scratch directory, and each brings its own prepare, run and check
// step.
bool bench_case(const bench::Options& options, const bench::Corpus& corpus, const std::string& title) {
    // Sizes are in decimal gigabytes: 4,500,000,000 bytes print as 4.50 GB.
    std::printf("%s: archive %.2f GB -> %.2f GB in %zu entries\n", title.c_str(),
                static_cast<double>(std::filesystem::file_size(corpus.archive)) / 1e9,
                static_cast<double>(corpus.uncompressed) / 1e9, corpus.entries.size());
    const auto work = bench::scratch_dir("extract");
    const auto root = work / "root", unzip_out = work / "unzip", bsdtar_out = work / "bsdtar";
    // The inner lambda copies `dir`, since it is called long after the reference parameter has
    // gone. Emptying the directory keeps files of an earlier run from passing the check for a
    // later one.
    auto fresh = [](const std::filesystem::path& dir) {
        return [dir] {
            std::filesystem::remove_all(dir);
            std::filesystem::create_directories(dir);
        };
    };
    // Filled by reference from the launcher's run step, one value per run, so it has to outlive
    // the comparison.
    std::vector<double> peaks_mib;
    bench::Contender ours{
        "launcher", fresh(root),
        [&] {
            // A new job for each run, so a phase left by the last one can't count as this one's
            // success; the result is read from the job's phase afterwards.
            SharedGameDataState job;
            job.lock()->phase = GameDataPhase::extracting();
            // Reset right before extracting, or the peak would include memory used earlier in this
            // process.
            bench::reset_peak_rss();
            extract_game_archive(GameArchive{{corpus.archive}, "game.zip"}, root, GameDataTask{job, {}}, {});
            // KiB to MiB: 204,800 KiB is stored as 200.0.
            peaks_mib.push_back(static_cast<double>(bench::peak_rss_kib()) / 1024);
            return job.snapshot().phase.is(GameDataPhaseKind::Ready);
        },
        [&] { return bench::tree_matches(contents_dir(root), corpus, "contents/"); }};
    bench::Contender unzip{"unzip -q -o", fresh(unzip_out),
                           [&] {
                               // `&&` stops unzip from unpacking into the current directory if
                               // `cd` fails; `-o` overwrites without a prompt that would stall the
                               // run.
                               return bench::run_command("cd " + bench::quoted(unzip_out) +
                                                         " && unzip -q -o " + bench::quoted(corpus.archive));
                           },
                           [&] { return bench::tree_matches(unzip_out, corpus, ""); }};
    bench::Contender bsdtar{"bsdtar -xf", fresh(bsdtar_out),
                            [&] {
                                return bench::run_command("cd " + bench::quoted(bsdtar_out) +
                                                          " && bsdtar -xf " + bench::quoted(corpus.archive));
                            },
                            [&] { return bench::tree_matches(bsdtar_out, corpus, ""); }};
    const bench::Comparison result =
        bench::compare("extraction, " + title, ours, {unzip, bsdtar}, {corpus.archive}, options.rounds);
    const bench::Spread peak = bench::spread_of(peaks_mib);
    std::printf("  launcher peak RSS during extraction %.1f MiB (%.1f-%.1f)\n", peak.median, peak.low,
                peak.high);
    // Only after the comparison, whose checks read these trees.
    std::filesystem::remove_all(work);
    return result.ok;
}

} // namespace

int main(int argc, char** argv) {
    platform::settle_local_time_zone(); // as the launcher does at its start
    const bench::Options options = bench::parse_options(argc, argv);
    const bench::CorpusSpec mixed = bench::mixed_spec();
    const bench::CorpusSpec inflate_bound = bench::inflate_bound_spec();
    // Both archives are made ready before the core-count loop, so every count works on the same
    // ones.
    const bench::Corpus mixed_corpus = bench::corpus(options, mixed);
    const bench::Corpus inflate_corpus = bench::corpus(options, inflate_bound);

    const bool ok = bench::for_each_core_count(options, {2, 4}, [&] {
        const bool mixed_ok = bench_case(options, mixed_corpus, "mixed entries");
        // `mixed_ok` stands on the right so that this case still runs when the first has failed.
        return bench_case(options, inflate_corpus, "large deflated entries") && mixed_ok;
    });
    return ok ? 0 : 1;
}
