// The game-data download as the job runs it (the three size probes, then the parts by ranges on the
// launcher's pool of connections) against the tools a player would reach for: curl (the parts one
// after the other), aria2c -x4 -s4 and -x16 -s16 (parts one after the other) and aria2c -x16 -s16
// -j3 (all three at once, up to three times our connections). aria2c gets -k1M, so its splits are
// not held back by its 20 MiB minimum, and -Z, so the three addresses are three files, not mirrors
// of one. Three hosts:
//   loopback  nginx on 127.0.0.1, unthrottled;
//   capped    the same nginx with `limit_rate` per connection (a content host's cap);
//   shaped    nginx in a network namespace of its own (congestion control cubic), reached over a vde2
//             wirefilter link (50 Mbit/s, 75 ms each way, 1 % loss each way) from a second one.
// Rounds alternate the order; every side's three files are checked against the host's by CRC; the
// CPU time per MB (user + system: the launcher's thread, the tools' processes) is printed beside
// the times. Needs root for the namespaces (the shaped case is skipped without it).
// usage: bench_gamedata_download [--rounds N] [--cases loopback,capped,shaped] [--port N]
//        [--mib-loopback N] [--mib-capped N] [--mib-shaped N] [--limit-rate 2m]
#include "archive_corpus.h"
#include "bench_compare.h"
#include "bench_util.h"
#include "core/game_data_files.h"
#include "gamedata/game_data_requests.h"
#include "gamedata/options.h"
#include "gamedata/part_transfer.h"
#include "gamedata/range_fetch.h"
#include "local_nginx.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <thread>

using namespace launcher;
namespace fs = std::filesystem;

namespace {

// Two namespaces joined by a wirefilter cable between two vde switches, the server's with cubic.
struct ShapedLink {
    std::string server_ns, client_ns;
    fs::path dir;
    bool ok = false;

    explicit ShapedLink(fs::path folder) : dir(std::move(folder)) {
        const std::string id = std::to_string(::getpid());
        server_ns = "orvel-dl-srv-" + id;
        client_ns = "orvel-dl-cli-" + id;
        fs::create_directories(dir);
        const std::string d = dir.string();
        const std::string s = "ip netns exec " + server_ns + " ", c = "ip netns exec " + client_ns + " ";
        // A namespace may take a congestion control as its default only once the host allows it.
        ok = bench::run_command("grep -qw cubic /proc/sys/net/ipv4/tcp_allowed_congestion_control || "
                                "echo \"$(cat /proc/sys/net/ipv4/tcp_allowed_congestion_control) cubic\" > "
                                "/proc/sys/net/ipv4/tcp_allowed_congestion_control") &&
             bench::run_command("ip netns add " + server_ns) &&
             bench::run_command("ip netns add " + client_ns) && bench::run_command(s + "ip link set lo up") &&
             bench::run_command(c + "ip link set lo up") &&
             bench::run_command(s + "sh -c 'echo cubic > /proc/sys/net/ipv4/tcp_congestion_control'") &&
             bench::run_command(s + "vde_switch -d -s " + d + "/s.ctl -t tap0 -p " + d + "/s.pid") &&
             bench::run_command(c + "vde_switch -d -s " + d + "/c.ctl -t tap0 -p " + d + "/c.pid");
        for (int tries = 0; ok && tries < 50 && !(fs::exists(dir / "s.ctl") && fs::exists(dir / "c.ctl"));
             ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ok = ok && bench::run_command(s + "ip addr add 10.77.0.1/24 dev tap0") &&
             bench::run_command(s + "ip link set tap0 up") &&
             bench::run_command(c + "ip addr add 10.77.0.2/24 dev tap0") &&
             bench::run_command(c + "ip link set tap0 up") &&
             bench::run_command("wirefilter -v " + d + "/s.ctl:" + d +
                                "/c.ctl -b 6250000 -d 75 -l 1 --daemon --pidfile " + d + "/w.pid") &&
             bench::run_command(c + "sh -c 'for i in 1 2 3 4 5 6 7 8 9 10; do "
                                    "timeout 2 bash -c \"</dev/tcp/10.77.0.1/9\" 2>/dev/null; "
                                    "ip neigh | grep -q 10.77.0.1 && exit 0; sleep 0.3; done; exit 1'");
    }
    ~ShapedLink() {
        for (const char* pid : {"w.pid", "s.pid", "c.pid"})
            bench::run_command("kill $(cat " + bench::quoted(dir / pid) + ") 2>/dev/null");
        bench::run_command("ip netns del " + server_ns + " 2>/dev/null");
        bench::run_command("ip netns del " + client_ns + " 2>/dev/null");
    }
    std::string client_prefix() const { return "ip netns exec " + client_ns + " "; }
};

struct Case {
    std::string name, title;
    std::uint64_t part_bytes = 0;
    bench::NginxSetup nginx;
    const ShapedLink* link = nullptr;
};

bool run_case(const Case& c, const bench::Options& options, const fs::path& dir) {
    bench::LocalNginx nginx(dir / "nginx", options.port, c.nginx);
    if (!nginx.ok()) {
        std::printf("%s: nginx did not start\n", c.name.c_str());
        return false;
    }
    const fs::path www = nginx.www() / "data" / "android" / "v1";
    fs::create_directories(www);
    std::vector<fs::path> sources;
    std::vector<std::uint32_t> crcs;
    for (std::size_t i = 0; i < PART_NAMES.size(); ++i) {
        sources.push_back(www / PART_NAMES[i]);
        bench::write_noise_file(sources.back(), c.part_bytes + i * 4099, 11 + static_cast<unsigned>(i));
        crcs.push_back(bench::crc_of_file(sources.back()));
    }
    Endpoints endpoints;
    endpoints.download_base = nginx.base_url();
    const std::string prefix = c.link ? c.link->client_prefix() : "";
    const std::uint64_t total = c.part_bytes * 3 + 3 * 4099;
    const double mb = static_cast<double>(total) / 1048576.0;

    auto out_dir = [&](const std::string& who) { return dir / ("out-" + who); };
    auto files_of = [&](const std::string& who) {
        std::vector<fs::path> f;
        for (auto name : PART_NAMES)
            f.push_back(out_dir(who) / name);
        return f;
    };
    auto reset = [&](const std::string& who) {
        return [&, who] {
            fs::remove_all(out_dir(who));
            fs::create_directories(out_dir(who));
        };
    };
    auto verify = [&](const std::string& who) {
        return [&, who] {
            const auto files = files_of(who);
            for (std::size_t i = 0; i < files.size(); ++i) {
                std::error_code ec;
                if (fs::file_size(files[i], ec) != fs::file_size(sources[i]) ||
                    bench::crc_of_file(files[i]) != crcs[i])
                    return false;
            }
            return true;
        };
    };
    std::map<std::string, double> cpu; // seconds over the rounds
    std::string urls;
    for (auto name : PART_NAMES)
        urls += " '" + endpoints.download_base + "/data/android/v1/" + std::string(name) + "'";
    auto tool = [&](const std::string& who, const std::string& command) {
        return bench::Contender{who, reset(who),
                                [&, who, command] {
                                    const double before = bench::cpu_seconds(RUSAGE_CHILDREN);
                                    const bool ran = bench::run_command(prefix + command);
                                    cpu[who] += bench::cpu_seconds(RUSAGE_CHILDREN) - before;
                                    return ran;
                                },
                                verify(who)};
    };
    auto aria = [&](const std::string& who, const std::string& flags) {
        return tool(who, "aria2c -q -Z " + flags +
                             " -k1M --allow-overwrite=true --auto-file-renaming=false "
                             "--summary-interval=0 -d " +
                             bench::quoted(out_dir(who)) + urls);
    };
    std::string curl_command = "curl -s";
    {
        std::size_t i = 0;
        for (auto name : PART_NAMES)
            curl_command += " -o " + bench::quoted(files_of("curl")[i++]) + " '" + endpoints.download_base +
                            "/data/android/v1/" + std::string(name) + "'";
    }

    const std::string ours_name = "launcher";
    bench::Contender ours{ours_name, reset(ours_name),
                          [&] {
                              bool done = false;
                              double used = 0;
                              // Its own thread: in the shaped case it joins the client's namespace.
                              std::thread worker([&] {
                                  if (c.link) {
                                      const int fd =
                                          ::open(("/run/netns/" + c.link->client_ns).c_str(), O_RDONLY);
                                      if (fd < 0 || ::setns(fd, CLONE_NEWNET) != 0) return;
                                      ::close(fd);
                                  }
                                  const double before = bench::cpu_seconds(RUSAGE_THREAD);
                                  GameDataOptions job_options;
                                  platform::HttpClient client(job_options.client);
                                  std::vector<RangedPart> parts;
                                  const auto files = files_of(ours_name);
                                  for (std::size_t i = 0; i < PART_NAMES.size(); ++i) {
                                      const auto size = reported_part_size(client, endpoints, PART_NAMES[i]);
                                      if (!size) return;
                                      parts.push_back({std::string(PART_NAMES[i]), files[i], *size});
                                  }
                                  GameDataTask ctx{SharedGameDataState{}, {}, make_stop_flag()};
                                  const RangedOutcome out =
                                      fetch_parts_by_ranges(endpoints, parts, ctx, job_options, {});
                                  done = out.end == RangedEnd::Complete;
                                  if (!done) std::printf("  launcher: %s\n", out.error.c_str());
                                  used = bench::cpu_seconds(RUSAGE_THREAD) - before;
                              });
                              worker.join();
                              cpu[ours_name] += used;
                              return done;
                          },
                          verify(ours_name)};
    std::vector<bench::Contender> tools = {
        tool("curl", curl_command),
        aria("aria2c -x4 -s4", "-x4 -s4 -j1"),
        aria("aria2c -x16 -s16", "-x16 -s16 -j1"),
        aria("aria2c -x16 -s16 -j3", "-x16 -s16 -j3"),
    };
    const std::string what = c.title + fmt::format(", three parts of {} MiB", c.part_bytes >> 20);
    const bench::Comparison result = bench::compare(what, ours, tools, sources, options.rounds);
    std::printf("  CPU per MB (user + system, mean over the rounds):");
    for (const std::string& who : {ours_name, std::string("curl"), std::string("aria2c -x4 -s4"),
                                   std::string("aria2c -x16 -s16"), std::string("aria2c -x16 -s16 -j3")})
        std::printf(" %s %.2f ms;", who.c_str(), cpu[who] * 1000.0 / options.rounds / mb);
    std::printf("\n  (the machine is shared with builds on other cores; load %s)\n",
                bench::load_average().c_str());
    for (const auto& who : {ours_name, std::string("curl"), std::string("aria2c -x4 -s4"),
                            std::string("aria2c -x16 -s16"), std::string("aria2c -x16 -s16 -j3")}) {
        std::error_code ec;
        fs::remove_all(out_dir(who), ec);
    }
    return result.ok;
}

int run_bench(int argc, char** argv) {
    const bench::Options options = bench::parse_options(argc, argv, 31901);
    std::string cases = "loopback,capped,shaped", limit_rate = "2m";
    std::uint64_t mib_loopback = 256, mib_capped = 32, mib_shaped = 2;
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--cases") cases = argv[++i];
        if (flag == "--limit-rate") limit_rate = argv[++i];
        if (flag == "--mib-loopback") mib_loopback = std::strtoull(argv[++i], nullptr, 10);
        if (flag == "--mib-capped") mib_capped = std::strtoull(argv[++i], nullptr, 10);
        if (flag == "--mib-shaped") mib_shaped = std::strtoull(argv[++i], nullptr, 10);
    }
    // A folder of this run's own: another run's start or end never takes its files away.
    const auto dir = bench::scratch_dir("download-" + std::to_string(::getpid()));
    bool ok = true;
    auto wanted = [&](const std::string& name) {
        return ("," + cases + ",").find("," + name + ",") != std::string::npos;
    };
    if (wanted("loopback")) {
        Case c{"loopback", "(a) nginx on loopback, unthrottled", mib_loopback << 20, {}, nullptr};
        ok = run_case(c, options, dir / "a") && ok;
    }
    if (wanted("capped")) {
        Case c{"capped",
               "(b) nginx with limit_rate " + limit_rate + " per connection",
               mib_capped << 20,
               {},
               nullptr};
        c.nginx.server_conf = "limit_rate " + limit_rate + ";";
        ok = run_case(c, options, dir / "b") && ok;
    }
    if (wanted("shaped")) {
        ShapedLink link(dir / "link");
        if (!link.ok) {
            std::printf("(c) shaped link: could not set up the namespaces and the wirefilter (root, vde2?): "
                        "skipped\n");
        } else {
            Case c{
                "shaped", "(c) shaped link: 50 Mbit/s, 150 ms, 1 % loss, cubic", mib_shaped << 20, {}, &link};
            c.nginx.address = "10.77.0.1";
            c.nginx.launch_prefix = "ip netns exec " + link.server_ns + " ";
            ok = run_case(c, options, dir / "c") && ok;
        }
    }
    std::error_code ec; // nginx may still be taking its pid file away
    fs::remove_all(dir, ec);
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    // An error ends the run through the destructors, which stop nginx, the vde switches and the
    // wirefilter: left running, they would hold the bench lock the run was started under.
    try {
        return run_bench(argc, argv);
    } catch (const std::exception& e) {
        std::printf("bench_gamedata_download: %s\n", e.what());
        return 1;
    }
}
