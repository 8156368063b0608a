// The game-data download as the job runs it (the three size probes, then the parts by ranges on the
// launcher's pool of connections) against the tools a player would reach for: curl (the parts one
// after the other), aria2c -x4 -s4 and -x16 -s16 (parts one after the other) and aria2c -x16 -s16
// -j3 (all three at once, up to three times our connections). aria2c gets -k1M, so its splits are
// not held back by its 20 MiB minimum, and -Z, so the three addresses are three files, not mirrors
// of one. The hosts:
//   loopback  nginx on 127.0.0.1, unthrottled;
//   capped    the same nginx with `limit_rate`: nginx holds each request to the rate, and starts
//             every request, also the next one on a kept-alive connection, with about a second's
//             worth at once, so ranges of about that size pass almost unthrottled;
//   paced     the same nginx with every connection it accepts paced by the kernel to the same rate
//             for its whole life (SO_MAX_PACING_RATE, set by a preloaded library), however many
//             requests it carries: a host that caps each TCP connection;
//   shaped    nginx in a network namespace of its own (congestion control cubic), reached over a vde2
//             wirefilter link (50 Mbit/s, 75 ms each way, 1 % loss each way) from a second one;
//   http2     the capped and the paced host over TLS with HTTP/2, the launcher on a connection per
//             transfer (as it downloads) beside the same launcher with its transfers as streams on
//             one connection, curl --http2 and aria2c (HTTP/1.1 over TLS).
// --corpus large gives the capped and paced hosts parts of the game's own size (4.3 GB in all) kept
// in the cache; curl and aria2c -x4 (over half an hour and ten minutes there) are left out of it,
// the small corpus has them. A long comparison can run as one-round runs: --first-round N keeps the
// order alternating. Rounds alternate the order; every side's three files are checked against the
// host's by CRC; the CPU time per MB (user + system: the launcher's thread, the tools' processes) is
// printed beside the times. Needs root for the namespaces (the shaped case is skipped without it).
// ORVEL_BENCH_LOG=DIR keeps the launcher's log there (the pool's growth, every range).
// usage: bench_gamedata_download [--rounds N] [--cases loopback,capped,paced,shaped,http2] [--port N]
//        [--mib-loopback N] [--mib-capped N] [--mib-shaped N] [--limit-rate 2m] [--corpus small|large]
//        [--first-round N]
#include "archive_corpus.h"
#include "bench_compare.h"
#include "bench_util.h"
#include "core/game_data_files.h"
#include "gamedata/game_data_requests.h"
#include "gamedata/options.h"
#include "gamedata/part_transfer.h"
#include "gamedata/range_fetch.h"
#include "local_nginx.h"
#include "platform/files.h"
#include "platform/log.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <thread>

#ifndef ORVEL_PACING_SHIM
#define ORVEL_PACING_SHIM "" // the paced host needs the preloaded library, built on Linux only
#endif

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
    Case(std::string n, std::string t, std::uint64_t bytes)
        : name(std::move(n)), title(std::move(t)), part_bytes(bytes) {}
    std::string name, title;
    std::uint64_t part_bytes = 0;
    bench::NginxSetup nginx;
    const ShapedLink* link = nullptr;
    bool tls = false;             // https with HTTP/2 offered; the multiplexed launcher beside ours
    bool one_connection = true;   // curl and aria2c -x4 run (left out of the large corpus)
    fs::path sources_dir;         // where the served parts are kept between runs; empty: made anew
    std::uint64_t paced_rate = 0; // bytes/s each connection is held to, for the floor printed
};

// A certificate for 127.0.0.1 that the sides are told to trust.
bool make_certificate(const fs::path& dir) {
    return bench::run_command("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 "
                              "-addext subjectAltName=IP:127.0.0.1 -keyout " +
                              bench::quoted(dir / "key.pem") + " -out " + bench::quoted(dir / "cert.pem") +
                              " >/dev/null 2>&1");
}

bool run_case(const Case& c, const bench::Options& options, const fs::path& dir, int first_round) {
    bench::NginxSetup setup = c.nginx;
    std::string pem;
    if (c.tls) {
        fs::create_directories(dir);
        if (!make_certificate(dir)) {
            std::printf("%s: openssl could not make a certificate\n", c.name.c_str());
            return false;
        }
        pem = platform::read_file_text(dir / "cert.pem").value_or("");
        setup.listen_options += " ssl http2";
        setup.server_conf += " ssl_certificate " + (dir / "cert.pem").string() + "; ssl_certificate_key " +
                             (dir / "key.pem").string() + ";";
    }
    const fs::path served = c.sources_dir.empty() ? dir / "www" : c.sources_dir;
    setup.root = served;
    bench::LocalNginx nginx(dir / "nginx", options.port, setup);
    if (!nginx.ok()) {
        std::printf("%s: nginx did not start\n", c.name.c_str());
        return false;
    }
    const fs::path www = served / "data" / "android" / "v1";
    fs::create_directories(www);
    std::vector<fs::path> sources;
    std::vector<std::uint32_t> crcs;
    for (std::size_t i = 0; i < PART_NAMES.size(); ++i) {
        sources.push_back(www / PART_NAMES[i]);
        const std::uint64_t size = c.part_bytes + i * 4099;
        std::error_code ec;
        if (c.sources_dir.empty() || fs::file_size(sources.back(), ec) != size)
            bench::write_noise_file(sources.back(), size, 11 + static_cast<unsigned>(i));
        crcs.push_back(bench::crc_of_file(sources.back()));
    }
    Endpoints endpoints;
    endpoints.download_base = nginx.base_url();
    if (c.tls) endpoints.download_base.replace(0, 4, "https");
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
    // Checked, then removed: the large corpus is 4.3 GB a side.
    auto verify = [&](const std::string& who) {
        return [&, who] {
            const auto files = files_of(who);
            bool same = true;
            for (std::size_t i = 0; i < files.size() && same; ++i) {
                std::error_code ec;
                same = fs::file_size(files[i], ec) == fs::file_size(sources[i]) &&
                       bench::crc_of_file(files[i]) == crcs[i];
            }
            std::error_code ec;
            fs::remove_all(out_dir(who), ec);
            return same;
        };
    };
    std::map<std::string, double> cpu; // seconds over the rounds
    std::vector<std::string> names;    // in the order printed
    std::string urls;
    for (auto name : PART_NAMES)
        urls += " '" + endpoints.download_base + "/data/android/v1/" + std::string(name) + "'";
    const std::string trust = c.tls ? " --cacert " + bench::quoted(dir / "cert.pem") : "";
    auto tool = [&](const std::string& who, const std::string& command) {
        names.push_back(who);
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
                             (c.tls ? " --ca-certificate=" + bench::quoted(dir / "cert.pem") : "") +
                             " -k1M --allow-overwrite=true --auto-file-renaming=false "
                             "--summary-interval=0 -d " +
                             bench::quoted(out_dir(who)) + urls);
    };
    const std::string curl_name = c.tls ? "curl --http2" : "curl";
    std::string curl_command = c.tls ? "curl -s --http2" + trust : "curl -s";
    {
        std::size_t i = 0;
        for (auto name : PART_NAMES)
            curl_command += " -o " + bench::quoted(files_of(curl_name)[i++]) + " '" +
                            endpoints.download_base + "/data/android/v1/" + std::string(name) + "'";
    }

    auto launcher = [&](const std::string& who, bool multiplex) {
        names.push_back(who);
        return bench::Contender{
            who, reset(who),
            [&, who, multiplex] {
                bool done = false;
                double used = 0;
                // Its own thread: in the shaped case it joins the client's namespace.
                std::thread worker([&] {
                    if (c.link) {
                        const int fd = ::open(("/run/netns/" + c.link->client_ns).c_str(), O_RDONLY);
                        if (fd < 0 || ::setns(fd, CLONE_NEWNET) != 0) return;
                        ::close(fd);
                    }
                    const double before = bench::cpu_seconds(RUSAGE_THREAD);
                    GameDataOptions job_options;
                    job_options.client.trusted_certificates_pem = pem;
                    job_options.client.multiplex = multiplex;
                    platform::HttpClient client(job_options.client);
                    std::vector<RangedPart> parts;
                    const auto files = files_of(who);
                    for (std::size_t i = 0; i < PART_NAMES.size(); ++i) {
                        const auto size = reported_part_size(client, endpoints, PART_NAMES[i]);
                        if (!size) return;
                        parts.push_back({std::string(PART_NAMES[i]), files[i], *size});
                    }
                    GameDataTask ctx{SharedGameDataState{}, {}, make_stop_flag()};
                    const RangedOutcome out = fetch_parts_by_ranges(endpoints, parts, ctx, job_options, {});
                    done = out.end == RangedEnd::Complete;
                    if (!done) std::printf("  %s: %s\n", who.c_str(), out.error.c_str());
                    used = bench::cpu_seconds(RUSAGE_THREAD) - before;
                });
                worker.join();
                cpu[who] += used;
                return done;
            },
            verify(who)};
    };
    const bench::Contender ours = launcher(c.tls ? "launcher (h2, own connections)" : "launcher", false);
    std::vector<bench::Contender> tools;
    if (c.tls) tools.push_back(launcher("launcher (h2 streams, 1 conn)", true));
    if (c.one_connection) {
        tools.push_back(tool(curl_name, curl_command));
        tools.push_back(aria("aria2c -x4 -s4", "-x4 -s4 -j1"));
    }
    tools.push_back(aria("aria2c -x16 -s16", "-x16 -s16 -j1"));
    tools.push_back(aria("aria2c -x16 -s16 -j3", "-x16 -s16 -j3"));
    std::string what = c.title + fmt::format(", three parts of {} MiB", c.part_bytes >> 20);
    if (!c.one_connection) what += " (curl and aria2c -x4 left out: see the small corpus)";
    const bench::Comparison result =
        bench::compare(what, ours, tools, sources, options.rounds, true, {}, first_round);
    if (c.paced_rate > 0) {
        // What sixteen connections at the limit carry at best: neither side can beat it.
        const double floor = static_cast<double>(total) / (16.0 * static_cast<double>(c.paced_rate));
        const bench::Spread o = bench::spread_of(result.ours);
        std::printf("  floor: 16 connections at the limit take %.2f s; the launcher's median runs at %.1f %% "
                    "of that rate\n",
                    floor, floor / o.median * 100);
    }
    std::printf("  CPU per MB (user + system, mean over the rounds):");
    for (const std::string& who : names)
        std::printf(" %s %.2f ms;", who.c_str(), cpu[who] * 1000.0 / options.rounds / mb);
    std::printf("\n  (the machine is shared with builds on other cores; load %s)\n",
                bench::load_average().c_str());
    return result.ok;
}

} // namespace

int main(int argc, char** argv) {
    // The daemons started here (nginx, the vde switches, wirefilter) must not keep the bench lock's
    // descriptor open should this end before it stops them.
    for (int fd = 3; fd < 256; ++fd) {
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
    const bench::Options options = bench::parse_options(argc, argv, 31901);
    std::string cases = "loopback,capped,paced,shaped,http2", limit_rate = "2m", corpus = "small";
    std::uint64_t mib_loopback = 256, mib_capped = 64, mib_shaped = 2;
    int first_round = 0;
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--cases") cases = argv[++i];
        if (flag == "--limit-rate") limit_rate = argv[++i];
        if (flag == "--mib-loopback") mib_loopback = std::strtoull(argv[++i], nullptr, 10);
        if (flag == "--mib-capped") mib_capped = std::strtoull(argv[++i], nullptr, 10);
        if (flag == "--mib-shaped") mib_shaped = std::strtoull(argv[++i], nullptr, 10);
        if (flag == "--corpus") corpus = argv[++i];
        if (flag == "--first-round") first_round = std::atoi(argv[++i]);
    }
    const bool large = corpus == "large";
    // A folder of its own: another run's hosts and pid files are never taken away under it.
    const auto dir = bench::scratch_dir("download-" + std::to_string(::getpid()));
    if (std::getenv("ORVEL_BENCH_LOG")) platform::open_log(std::getenv("ORVEL_BENCH_LOG"));
    bool ok = true;
    auto wanted = [&](const std::string& name) {
        return ("," + cases + ",").find("," + name + ",") != std::string::npos;
    };
    // The limit as nginx reads it ("2m", "512k", bytes) in bytes per second, for the pacing.
    const std::uint64_t rate = [&] {
        std::uint64_t n = std::strtoull(limit_rate.c_str(), nullptr, 10);
        const char unit = limit_rate.empty() ? ' ' : static_cast<char>(std::tolower(limit_rate.back()));
        return unit == 'm' ? n << 20 : unit == 'k' ? n << 10 : n;
    }();
    auto capped = [&](const std::string& name, const std::string& title, bool paced, bool tls) {
        Case c{name, title, (large && !tls ? std::uint64_t{1434} : mib_capped) << 20};
        if (paced) {
            c.paced_rate = rate;
            c.nginx.launch_prefix = std::string("env LD_PRELOAD=") + ORVEL_PACING_SHIM +
                                    " ORVEL_PACE_BYTES_PER_S=" + std::to_string(rate) + " ";
        } else {
            c.nginx.server_conf = "limit_rate " + limit_rate + ";";
        }
        c.tls = tls;
        c.one_connection = !(large && !tls);
        if (large && !tls) c.sources_dir = options.cache / "download-large";
        return c;
    };
    if (wanted("loopback")) {
        Case c{"loopback", "(a) nginx on loopback, unthrottled", mib_loopback << 20};
        ok = run_case(c, options, dir / "a", first_round) && ok;
    }
    if (wanted("capped")) {
        const Case c =
            capped("capped", "(b) nginx with limit_rate " + limit_rate + " (per request)", false, false);
        ok = run_case(c, options, dir / "b", first_round) && ok;
    }
    if (wanted("paced")) {
        const Case c =
            capped("paced", "(b) nginx, every connection paced to " + limit_rate + "/s", true, false);
        ok = run_case(c, options, dir / "b-paced", first_round) && ok;
    }
    if (wanted("http2")) {
        for (bool paced : {false, true}) {
            const Case c =
                capped("http2",
                       paced ? "HTTP/2 over TLS, every connection paced to " + limit_rate + "/s"
                             : "HTTP/2 over TLS, nginx limit_rate " + limit_rate + " (per request)",
                       paced, true);
            ok = run_case(c, options, dir / (paced ? "h2-paced" : "h2-capped"), first_round) && ok;
        }
    }
    if (wanted("shaped")) {
        ShapedLink link(dir / "link");
        if (!link.ok) {
            std::printf("(c) shaped link: could not set up the namespaces and the wirefilter (root, vde2?): "
                        "skipped\n");
        } else {
            Case c{"shaped", "(c) shaped link: 50 Mbit/s, 150 ms, 1 % loss, cubic", mib_shaped << 20};
            c.link = &link;
            c.nginx.address = "10.77.0.1";
            c.nginx.launch_prefix = "ip netns exec " + link.server_ns + " ";
            ok = run_case(c, options, dir / "c", first_round) && ok;
        }
    }
    std::error_code ec; // nginx may still be taking its pid file away
    fs::remove_all(dir, ec);
    return ok ? 0 : 1;
}
