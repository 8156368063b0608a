// Extracting a ~2 GiB archive of ~10,000 mixed stored/deflate entries: extract_game_archive against
// `unzip -q -o` and `bsdtar -xf`.
#include "bench_util.h"
#include "core/config.h"
#include "gamedata/archive.h"

#include <zip.h>

#include <cstdio>
#include <cstring>
#include <vector>

using namespace launcher;

namespace {

// Entries of varying size; every other one deflated (text-like data), the rest stored (noise).
void build_archive(const std::filesystem::path& path, std::size_t entries, std::uint64_t total) {
    int err = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    const std::uint64_t average = total / entries;
    std::string noise(4 << 20, '\0');
    unsigned x = 12345;
    for (auto& c : noise) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    std::string text;
    while (text.size() < noise.size())
        text += "entity_id=0042 level=17 name=\"banner_rate_up\" weight=0.125\n";
    for (std::size_t i = 0; i < entries; ++i) {
        const std::uint64_t size =
            std::min<std::uint64_t>(noise.size(), (average / 2) + (i * 7919 % average));
        const bool deflate = i % 2 == 0;
        const std::string& src = deflate ? text : noise;
        const std::size_t offset = (i * 4099) % (src.size() - size + 1);
        zip_source_t* s = zip_source_buffer(za, src.data() + offset, size, 0);
        std::string name = "contents/d" + std::to_string(i % 97) + "/f" + std::to_string(i) + ".bin";
        zip_int64_t idx = zip_file_add(za, name.c_str(), s, ZIP_FL_ENC_UTF_8);
        zip_set_file_compression(za, static_cast<zip_uint64_t>(idx), deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE,
                                 1);
    }
    if (zip_close(za) != 0) std::fprintf(stderr, "zip_close: %s\n", zip_strerror(za));
}

} // namespace

int main() {
    const auto dir = bench::scratch_dir("extract");
    const auto archive = dir / "game.zip";
    build_archive(archive, 10000, 4ULL << 30); // the stored half alone is ~2 GiB
    std::printf("archive: %.2f GiB, 10000 entries\n",
                static_cast<double>(std::filesystem::file_size(archive)) / (1 << 30));
    bench::time_command("cat '" + archive.string() + "' > /dev/null");

    std::filesystem::create_directories(dir / "unzip");
    const double unzip = bench::time_command("cd '" + (dir / "unzip").string() + "' && unzip -q -o '" +
                                             archive.string() + "'");
    std::filesystem::remove_all(dir / "unzip");
    std::filesystem::create_directories(dir / "bsdtar");
    const double bsdtar = bench::time_command("cd '" + (dir / "bsdtar").string() + "' && bsdtar -xf '" +
                                              archive.string() + "'");
    std::filesystem::remove_all(dir / "bsdtar");

    SharedJobState job;
    job.lock()->phase = JobPhase::extracting();
    const double ours = bench::seconds_of([&] {
        extract_game_archive(GameArchive{{archive}, "game.zip"}, dir / "root", JobContext{job, {}, {}}, {});
    });
    const JobState end = job.snapshot();
    bench::print_ratio("extraction, 10k entries", ours, "unzip -q -o", unzip);
    bench::print_ratio("extraction, 10k entries", ours, "bsdtar -xf", bsdtar);
    std::printf("launcher result: %s (%s); peak RSS %ld KiB\n", phase_name(end.phase.kind),
                end.status.c_str(), bench::peak_rss_kib());
    std::filesystem::remove_all(dir);
    return end.phase.is(JobPhaseKind::Ready) ? 0 : 1;
}
