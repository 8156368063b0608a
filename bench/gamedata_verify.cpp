// Checking an intact install of the game data (the install bench's 4.5 GB ZIP64 case, its parts on
// disk): the launcher's Repair Game Data, which reads the archive's directory from the parts and checks
// every installed file's length and CRC-32 on several threads, against what a user would run instead:
// `unzip -tq` on the archive (the parts' bytes joined; it checks the archive, not the installed files)
// and `sha256sum -c` of a manifest of the installed files made beforehand. The host is a local nginx
// that answers the launcher's size requests. Options: --rounds N, --cache DIR, --cores N,N... (2 and 4
// unless given), --port N (nginx's loopback port, 31902 unless given).
#include "archive_corpus.h"
#include "bench_util.h"
#include "core/game_data_files.h"
#include "core/install_paths.h"
#include "gamedata/archive.h"
#include "gamedata/repair.h"
#include "install_once.h"
#include "local_nginx.h"

#include <cstdio>

using namespace launcher;
namespace fs = std::filesystem;

int main(int argc, char** argv) {
    const bench::Options options = bench::parse_options(argc, argv, 31902);
    const bench::Corpus corpus = bench::corpus(options, bench::install_spec());
    const std::vector<fs::path> parts = bench::cut_into_parts(corpus);

    const fs::path work = options.cache / "verify-run";
    fs::remove_all(work);
    const fs::path root = work / "root";
    bench::LocalNginx nginx(work / "nginx", options.port);
    if (!nginx.ok()) {
        std::fprintf(stderr, "nginx did not start\n");
        return 1;
    }
    fs::create_directories(nginx.www() / "data" / "android" / "v1");
    fs::create_directories(downloads_dir(root));
    for (std::size_t i = 0; i < 3; ++i) {
        fs::create_symlink(parts[i], nginx.www() / "data" / "android" / "v1" / PART_NAMES[i]);
        fs::create_symlink(parts[i], downloads_dir(root) / PART_NAMES[i]);
    }
    Endpoints endpoints;
    endpoints.download_base = nginx.base_url();

    if (!bench::install_once(parts, root)) return 1;
    const fs::path files = contents_dir(root).parent_path();
    const fs::path manifest = work / "manifest.sha256";
    if (!bench::run_command("cd " + bench::quoted(files) +
                            " && find contents -type f -print0 | sort -z | xargs -0 sha256sum > " +
                            bench::quoted(manifest)))
        return 1;
    std::vector<fs::path> inputs = parts;
    for (const auto& e : corpus.entries)
        inputs.push_back(files / e.name);
    std::printf("intact install: %.2f GB in %zu files; archive %.2f GB (ZIP64) in 3 parts\n",
                static_cast<double>(corpus.uncompressed) / 1e9, corpus.entries.size(),
                static_cast<double>(fs::file_size(corpus.archive)) / 1e9);

    // The few seconds the card keeps "All game files verified!" are no work: not timed.
    GameDataOptions repair_options;
    repair_options.verified_note_time = {};
    bool repaired_something = false;
    bench::Contender ours{"launcher (Repair Game Data)", [&] { (void)nginx.take_body_bytes(); },
                          [&] {
                              SharedGameDataState job;
                              repaired_something = false;
                              Repaint watch = [&] {
                                  if (job.snapshot().status.starts_with("Repairing"))
                                      repaired_something = true;
                              };
                              repair_game_data(root, GameDataTask{job, watch, {}}, endpoints, repair_options);
                              return job.snapshot().phase.is(GameDataPhaseKind::Ready);
                          },
                          [&] {
                              // Found nothing to repair, fetched nothing but the sizes.
                              return !repaired_something && nginx.take_body_bytes() == 0 &&
                                     fs::exists(installed_marker_path(root));
                          }};
    bench::Contender unzip{
        "unzip -tq (the archive)", [] {},
        [&] { return bench::run_command("unzip -tq " + bench::quoted(corpus.archive) + " >/dev/null"); },
        [] { return true; }}; // its status says every CRC matched
    bench::Contender sha{"sha256sum -c (manifest)", [] {},
                         [&] {
                             return bench::run_command("cd " + bench::quoted(files) +
                                                       " && sha256sum -c --quiet " + bench::quoted(manifest));
                         },
                         [] { return true; }}; // its status says every file matched
    const bool ok = bench::for_each_core_count(options, {2, 4}, [&] {
        return bench::compare("check of an intact install", ours, {unzip, sha}, inputs, options.rounds).ok;
    });
    fs::remove_all(work);
    return ok ? 0 : 1;
}
