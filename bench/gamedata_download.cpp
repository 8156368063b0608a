// Downloading a 1 GiB part from a local nginx (started here as the current user): the launcher's
// part transfer against `curl -o` and `wget -O`, and the launcher's peak RSS during it. Options:
// --rounds N, --port N (nginx's loopback port, 31901 unless given).
#include "archive_corpus.h"
#include "bench_util.h"
#include "gamedata/part_transfer.h"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace launcher;

int main(int argc, char** argv) {
    const bench::Options options = bench::parse_options(argc, argv, 31901);
    const auto dir = bench::scratch_dir("download");
    const auto www = dir / "www" / "data" / "android" / "v1";
    std::filesystem::create_directories(www);
    const std::uint64_t size = 1ULL << 30;
    bench::write_noise_file(www / "part.bin", size, 5);
    std::filesystem::create_directories(dir / "logs");
    const int port = options.port;
    {
        std::ofstream conf(dir / "nginx.conf");
        conf << "daemon on; worker_processes 1; pid " << (dir / "nginx.pid").string() << ";\n"
             << "error_log " << (dir / "logs" / "error.log").string() << ";\n"
             << "events { worker_connections 64; }\n"
             << "http { access_log off; sendfile on; tcp_nopush on;\n"
             << "  client_body_temp_path " << dir.string() << "/tmp1; proxy_temp_path " << dir.string()
             << "/tmp2;\n"
             << "  fastcgi_temp_path " << dir.string() << "/tmp3; uwsgi_temp_path " << dir.string()
             << "/tmp4;\n"
             << "  scgi_temp_path " << dir.string() << "/tmp5;\n"
             << "  server { listen 127.0.0.1:" << port << "; root " << (dir / "www").string() << "; } }\n";
    }
    if (bench::time_command("nginx -p '" + dir.string() + "' -c '" + (dir / "nginx.conf").string() +
                            "' 2>/dev/null") < 0) {
        std::fprintf(stderr, "nginx did not start\n");
        return 1;
    }
    Endpoints endpoints;
    endpoints.download_base = "http://127.0.0.1:" + std::to_string(port);
    const std::string url = endpoints.download_base + "/data/android/v1/part.bin";

    const std::uint32_t crc = bench::crc_of_file(www / "part.bin");
    const auto ours_file = dir / "ours.bin", curl_file = dir / "curl.bin", wget_file = dir / "wget.bin";
    auto remove = [](const std::filesystem::path& f) { return [f] { std::filesystem::remove(f); }; };
    auto matches = [&](const std::filesystem::path& f) {
        return [&, f] { return std::filesystem::file_size(f) == size && bench::crc_of_file(f) == crc; };
    };
    bench::Contender ours{"launcher", remove(ours_file),
                          [&] {
                              platform::HttpClient client(GameDataOptions{}.client);
                              const PartAttempt attempt =
                                  fetch_part_once(client, endpoints, PartToFetch{"part.bin", ours_file, size},
                                                  0, PartAttemptHooks{});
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
    const long rss_before = bench::peak_rss_kib();
    const bench::Comparison result = bench::compare("download of 1 GiB from nginx on loopback", ours,
                                                    {curl, wget}, {www / "part.bin"}, options.rounds);
    std::printf("  launcher peak RSS %ld KiB before the transfers, %ld KiB after\n", rss_before,
                bench::peak_rss_kib());
    const bool whole = result.ok;

    std::ifstream pid_file(dir / "nginx.pid");
    int pid = 0;
    pid_file >> pid;
    if (pid > 0) kill(pid, SIGQUIT);
    std::filesystem::remove_all(dir / "www");
    std::filesystem::remove_all(dir);
    return whole ? 0 : 1;
}
