// Joining three parts of 3 GiB in all: assemble_parts against `cat a b c > d`.
#include "bench_util.h"
#include "gamedata/archive.h"

#include <cstdio>

using namespace launcher;

int main() {
    const auto dir = bench::scratch_dir("assembly");
    const std::uint64_t part = 1ULL << 30;
    for (int i = 1; i <= 3; ++i)
        bench::write_noise_file(dir / ("p.00" + std::to_string(i)), part, i);
    const std::vector<std::filesystem::path> parts = {dir / "p.001", dir / "p.002", dir / "p.003"};

    // One warm-up read so both sides start from the same page cache.
    bench::time_command("cat '" + dir.string() + "'/p.00* > /dev/null");
    const double cat = bench::time_command("cat '" + dir.string() + "/p.001' '" + dir.string() + "/p.002' '" +
                                           dir.string() + "/p.003' > '" + dir.string() + "/cat.zip'");
    std::filesystem::remove(dir / "cat.zip");
    const double ours = bench::seconds_of([&] { assemble_parts(parts, dir / "merged.zip"); });
    const bool same = std::filesystem::file_size(dir / "merged.zip") == 3 * part;
    bench::print_ratio("assembly of 3 x 1 GiB", ours, "cat", cat);
    std::printf("peak RSS %ld KiB; merged size %s\n", bench::peak_rss_kib(), same ? "correct" : "WRONG");
    std::filesystem::remove_all(dir);
    return same && cat > 0 ? 0 : 1;
}
