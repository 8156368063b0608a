// Downloading a 1 GiB part from a local nginx (started here as the current user): the launcher's
// part transfer against `curl -o` and `wget -O`, and the launcher's peak RSS during it. Options:
// --rounds N, --port N (nginx's loopback port, 31901 unless given).
#include "archive_corpus.h"
#include "bench_util.h"
#include "gamedata/part_transfer.h"
#include "local_nginx.h"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace launcher;

// Serves one generated file from a local nginx and has the launcher, curl and wget each fetch it
// to a file of their own. The exit status is 1 if nginx doesn't start or the comparison isn't ok.
int main(int argc, char** argv) {
    const bench::Options options = bench::parse_options(argc, argv, 31901);
    const auto dir = bench::scratch_dir("download");
    bench::LocalNginx nginx(dir / "nginx", options.port);
    if (!nginx.ok()) {
        std::fprintf(stderr, "nginx did not start\n");
        return 1;
    }
    // This directory must mirror the path in url below, or curl and wget would ask for a file
    // nginx doesn't have.
    const auto www = nginx.www() / "data" / "android" / "v1";
    std::filesystem::create_directories(www);
    const std::uint64_t size = 1ULL << 30;
    bench::write_noise_file(www / "part.bin", size, 5);
    Endpoints endpoints;
    endpoints.download_base = nginx.base_url();
    const std::string url = endpoints.download_base + "/data/android/v1/part.bin";

    // Taken once from the served file, so all three downloads are held to the same value.
    const std::uint32_t crc = bench::crc_of_file(www / "part.bin");
    const auto ours_file = dir / "ours.bin", curl_file = dir / "curl.bin", wget_file = dir / "wget.bin";
    auto remove = [](const std::filesystem::path& f) { return [f] { std::filesystem::remove(f); }; };
    // The returned check keeps its own copy of f, because the parameter is gone by the time the
    // check runs; size and crc live in main and are held by reference. The length is compared
    // first, so a file cut short fails without being read for its CRC.
    auto matches = [&](const std::filesystem::path& f) {
        return [&, f] { return std::filesystem::file_size(f) == size && bench::crc_of_file(f) == crc; };
    };
    bench::Contender ours{"launcher", remove(ours_file),
                          [&] {
                              // Built inside the run step, as curl and wget also start anew in
                              // theirs.
                              platform::HttpClient client(GameDataOptions{}.client);
                              const PartAttempt attempt =
                                  fetch_part_once(client, endpoints, PartToFetch{"part.bin", ours_file, size},
                                                  0, PartAttemptHooks{});
                              // The attempt must both end as Complete and count all 1,073,741,824
                              // bytes; the file on disk is checked separately by matches.
                              return attempt.end == PartAttemptEnd::Complete && attempt.part_bytes == size;
                          },
                          matches(ours_file)};
    bench::Contender curl{
        "curl -o", remove(curl_file),
        [&] { return bench::run_command("curl -s -o " + bench::quoted(curl_file) + " '" + url + "'"); },
        matches(curl_file)};
    bench::Contender wget{
        "wget -O", remove(wget_file),
        [&] { return bench::run_command("wget -q -O " + bench::quoted(wget_file) + " '" + url + "'"); },
        matches(wget_file)};
    // Read after the part was written and its CRC computed, so that setup isn't put down to the
    // transfers. The later figure covers all that compare runs in this process, the CRC checks
    // included.
    const long rss_before = bench::peak_rss_kib();
    const bench::Comparison result = bench::compare("download of 1 GiB from nginx on loopback", ours,
                                                    {curl, wget}, {www / "part.bin"}, options.rounds);
    std::printf("  launcher peak RSS %ld KiB before the transfers, %ld KiB after\n", rss_before,
                bench::peak_rss_kib());
    const bool whole = result.ok;

    std::filesystem::remove_all(dir);
    return whole ? 0 : 1;
}
