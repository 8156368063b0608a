// Downloading a 1 GiB part from a local nginx (started here as the current user on an ephemeral
// port): the launcher's part transfer against `curl -o`, and the launcher's peak RSS during it.
#include "bench_util.h"
#include "gamedata/part_transfer.h"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace launcher;

namespace {

int free_port() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    int port = ntohs(addr.sin_port);
    close(fd);
    return port;
}

} // namespace

int main() {
    const auto dir = bench::scratch_dir("download");
    const auto www = dir / "www" / "data" / "android" / "v1";
    std::filesystem::create_directories(www);
    const std::uint64_t size = 1ULL << 30;
    bench::write_noise_file(www / "part.bin", size, 5);
    std::filesystem::create_directories(dir / "logs");
    const int port = free_port();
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

    bench::time_command("curl -s -o /dev/null '" + url + "'"); // warm the page cache
    const double curl = bench::time_command("curl -s -o '" + (dir / "curl.bin").string() + "' '" + url + "'");
    std::filesystem::remove(dir / "curl.bin");

    const long rss_before = bench::peak_rss_kib();
    platform::HttpClient client(GameDataOptions{}.client);
    PartAttempt attempt;
    const double ours = bench::seconds_of([&] {
        attempt = fetch_part_once(client, endpoints, "part.bin", dir / "ours.bin", 0, PartAttemptHooks{});
    });
    const bool whole = attempt.end == PartAttemptEnd::Complete && attempt.part_bytes == size &&
                       std::filesystem::file_size(dir / "ours.bin") == size;

    bench::print_ratio("download of 1 GiB", ours, "curl -o", curl);
    std::printf("throughput: launcher %.0f MB/s, curl %.0f MB/s; ratio (launcher/curl) %.2f\n",
                static_cast<double>(size) / 1048576.0 / ours, static_cast<double>(size) / 1048576.0 / curl,
                curl / ours);
    std::printf("peak RSS: %ld KiB before, %ld KiB after the transfer; file %s\n", rss_before,
                bench::peak_rss_kib(), whole ? "complete" : "INCOMPLETE");

    std::ifstream pid_file(dir / "nginx.pid");
    int pid = 0;
    pid_file >> pid;
    if (pid > 0) kill(pid, SIGQUIT);
    std::filesystem::remove_all(dir / "www");
    std::filesystem::remove(dir / "ours.bin");
    return whole ? 0 : 1;
}
