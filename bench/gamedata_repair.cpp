// Repairing one damaged 64 MiB file of a 4.5 GB install whose parts were deleted (KEEP DOWNLOADED
// PARTS off): the launcher's Repair Game Data, which checks every installed file and fetches only the
// damaged entry's bytes by ranges, against what a user would do instead: fetch the three parts again
// with curl, join them and extract the whole archive over the install with unzip, then sync (the
// launcher flushes what it rewrote). Both sides fetch from a local nginx whose log counts the body
// bytes; the launcher's bytes fetched ÷ the entry's size is printed beside the time. Options:
// --rounds N, --cache DIR, --port N (nginx's loopback port, 31903 unless given); pinned to 2 cores
// unless --cores says otherwise.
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
    const bench::Options options = bench::parse_options(argc, argv, 31903);
    bench::CorpusSpec spec = bench::install_spec();
    spec.name = "repair-4g6-v1";
    spec.entries = 5562; // the large entry and the installed marker make 5,564
    spec.large_entry = 64u << 20;
    spec.seed = 22;
    const bench::Corpus corpus = bench::corpus(options, spec);
    const std::vector<fs::path> parts = bench::cut_into_parts(corpus);
    std::uint32_t large_crc = 0;
    for (const auto& e : corpus.entries)
        if (e.name == bench::LARGE_ENTRY_NAME) large_crc = e.crc;

    const fs::path work = options.cache / "repair-run";
    fs::remove_all(work);
    const fs::path root = work / "root", fetched = work / "fetched";
    bench::LocalNginx nginx(work / "nginx", options.port);
    if (!nginx.ok()) {
        std::fprintf(stderr, "nginx did not start\n");
        return 1;
    }
    const fs::path served = nginx.www() / "data" / "android" / "v1";
    fs::create_directories(served);
    for (std::size_t i = 0; i < 3; ++i)
        fs::create_symlink(parts[i], served / PART_NAMES[i]);
    Endpoints endpoints;
    endpoints.download_base = nginx.base_url();
    if (!bench::install_once(parts, root)) return 1;
    const fs::path files = contents_dir(root).parent_path();
    const fs::path large = files / bench::LARGE_ENTRY_NAME;
    const std::uint64_t archive_bytes = fs::file_size(corpus.archive);
    std::printf("install: %.2f GB in %zu files, parts deleted; damaged: %s (64 MiB, stored)\n",
                static_cast<double>(corpus.uncompressed) / 1e9, corpus.entries.size(),
                bench::LARGE_ENTRY_NAME);

    // One byte in the middle of the large file, flipped before each side runs.
    auto damage = [&] {
        std::fstream f(large, std::ios::in | std::ios::out | std::ios::binary);
        f.seekg(32 << 20);
        const char c = static_cast<char>(f.get() ^ 0x5a);
        f.seekp(32 << 20);
        f.put(c);
        f.close();
        (void)nginx.take_body_bytes();
    };
    auto restored = [&] { return bench::crc_of_file(large) == large_crc; };
    // The few seconds the card keeps "All game files verified!" are no work: not timed.
    GameDataOptions repair_options;
    repair_options.verified_note_time = {};
    std::vector<double> our_ratio, their_ratio;
    bench::Contender ours{"launcher (Repair Game Data)", damage,
                          [&] {
                              SharedGameDataState job;
                              repair_game_data(root, GameDataTask{job, {}, {}}, endpoints, repair_options);
                              return job.snapshot().phase.is(GameDataPhaseKind::Ready);
                          },
                          [&] {
                              our_ratio.push_back(static_cast<double>(nginx.take_body_bytes()) / (64u << 20));
                              return restored();
                          }};
    std::string curl = "curl -s";
    for (std::size_t i = 0; i < 3; ++i)
        curl += " -o " + bench::quoted(fetched / PART_NAMES[i]) + " '" + endpoints.download_base +
                "/data/android/v1/" + std::string(PART_NAMES[i]) + "'";
    const fs::path merged = fetched / GAME_ARCHIVE_NAME;
    bench::Contender tool{
        "curl parts, cat, unzip -o, sync",
        [&] {
            damage();
            fs::remove_all(fetched);
            fs::create_directories(fetched);
        },
        [&] {
            return bench::run_command(curl + " && cat " + bench::quoted(fetched / PART_NAMES[0]) + " " +
                                      bench::quoted(fetched / PART_NAMES[1]) + " " +
                                      bench::quoted(fetched / PART_NAMES[2]) + " > " + bench::quoted(merged) +
                                      " && unzip -q -o " + bench::quoted(merged) + " -d " +
                                      bench::quoted(files) + " && sync");
        },
        [&] {
            their_ratio.push_back(static_cast<double>(nginx.take_body_bytes()) / (64u << 20));
            fs::remove_all(fetched);
            return restored();
        }};
    std::vector<fs::path> inputs = parts;
    for (const auto& e : corpus.entries)
        inputs.push_back(files / e.name);
    const bool ok = bench::for_each_core_count(options, {2}, [&] {
        our_ratio.clear();
        their_ratio.clear();
        const bool run_ok = bench::compare("one damaged 64 MiB file, parts deleted -> Ready", ours, {tool},
                                           inputs, options.rounds)
                                .ok;
        const bench::Spread a = bench::spread_of(our_ratio), b = bench::spread_of(their_ratio);
        std::printf("  bytes fetched / entry size: launcher %.4f (%.4f-%.4f), curl + unzip %.1f (%.1f-%.1f); "
                    "archive %.2f GB\n",
                    a.median, a.low, a.high, b.median, b.low, b.high,
                    static_cast<double>(archive_bytes) / 1e9);
        return run_ok && a.high <= 1.05;
    });
    fs::remove_all(work);
    return ok ? 0 : 1;
}
