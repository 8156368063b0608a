// Extracting realistic game-data archives: the launcher's extraction against `unzip` and `bsdtar`,
// on a mixed archive (stored media, deflated text and tables) and an inflate-bound one. Options:
// --rounds N, --cache DIR (generated archives are kept there between runs).
#include "archive_corpus.h"
#include "bench_util.h"
#include "core/install_paths.h"
#include "gamedata/archive.h"

#include <cstdio>

using namespace launcher;

namespace {

bool bench_case(const bench::Options& options, const bench::CorpusSpec& spec, const std::string& title) {
    const bench::Corpus corpus = bench::corpus(options, spec);
    std::printf("%s: archive %.2f GB -> %.2f GB in %zu entries\n", title.c_str(),
                static_cast<double>(std::filesystem::file_size(corpus.archive)) / 1e9,
                static_cast<double>(corpus.uncompressed) / 1e9, corpus.entries.size());
    const auto work = bench::scratch_dir("extract");
    const auto root = work / "root", unzip_out = work / "unzip", bsdtar_out = work / "bsdtar";
    auto fresh = [](const std::filesystem::path& dir) {
        return [dir] {
            std::filesystem::remove_all(dir);
            std::filesystem::create_directories(dir);
        };
    };
    bench::Contender ours{"launcher", fresh(root),
                          [&] {
                              SharedJobState job;
                              job.lock()->phase = JobPhase::extracting();
                              extract_game_archive(GameArchive{{corpus.archive}, "game.zip"}, root,
                                                   JobContext{job, {}, {}}, {});
                              return job.snapshot().phase.is(JobPhaseKind::Ready);
                          },
                          [&] { return bench::tree_matches(contents_dir(root), corpus, "contents/"); }};
    bench::Contender unzip{"unzip -q -o", fresh(unzip_out),
                           [&] {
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
    std::printf("  launcher peak RSS %ld KiB\n", bench::peak_rss_kib());
    std::filesystem::remove_all(work);
    return result.ok;
}

} // namespace

int main(int argc, char** argv) {
    const bench::Options options = bench::parse_options(argc, argv);
    bench::CorpusSpec mixed;
    mixed.name = "mixed-10k";
    mixed.entries = 10000;
    mixed.average_size = 400 * 1000;
    mixed.noise_share_percent = 35;
    mixed.seed = 11;
    bench::CorpusSpec inflate_bound;
    inflate_bound.name = "deflated-large";
    inflate_bound.entries = 4;
    inflate_bound.average_size = 250 * 1000 * 1000;
    inflate_bound.all_large_deflated = true;
    inflate_bound.seed = 12;
    bool ok = bench_case(options, mixed, "mixed entries");
    ok = bench_case(options, inflate_bound, "large deflated entries") && ok;
    return ok ? 0 : 1;
}
