// How well the download's speed limit holds, against the tool a user would pick instead for a
// limited download: curl --limit-rate (libcurl's own rate option). Both fetch the same file from an
// unpaced loopback host (the tests' part host); the host's sent-byte count is sampled every 5 ms,
// so both are measured at the same place; beside it, what the receiving kernel acknowledged on that
// connection (ss -ti's bytes_acked, also every 5 ms): what crossed the loopback "wire". Per limit
// and round (the two in alternating order): the rate over a 5 s window (1 s to 6 s), its error
// against the limit, and the busiest half-second as a multiple of the limit (the requirement:
// within +-10 % over 5 s, no half-second above 2x). For the launcher, the same figures of what it
// read off the socket are given too: the difference is what the two ends' socket buffers took in. A
// third run changes the launcher's limit 3 s into the transfer and measures from 1 s after the
// change; curl's limit is fixed for a transfer. Every file is checked whole.
//
// usage: bench_download_limit [--rounds R]
#include "core/game_data_task.h"
#include "gamedata/part_transfer.h"
#include "support/fake_part_server.h"

#include "support/temp_dir.h"

#include "bench_compare.h"
#include "bench_util.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using namespace launcher;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr double MB = 1 << 20;

struct Sample {
    double t;
    std::uint64_t bytes;
};

// Samples of a growing byte count, from its first byte on.
struct Sampler {
    std::vector<Sample> samples;
    std::optional<Clock::time_point> first;
    void add(std::uint64_t bytes) {
        const auto now = Clock::now();
        if (bytes > 0 && !first) first = now;
        if (first) samples.push_back({std::chrono::duration<double>(now - *first).count(), bytes});
    }
};

// The bytes the other end's kernel acknowledged on the host's connections from `port`, as ss(8)
// reports them: what crossed the "wire", whatever the two ends' applications did.
std::uint64_t acked_from_port(int port) {
    const std::string command = "ss -tinH state established '( sport = :" + std::to_string(port) + " )'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return 0;
    std::uint64_t total = 0;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe)) {
        if (const char* at = std::strstr(line, "bytes_acked:")) total += std::strtoull(at + 12, nullptr, 10);
    }
    pclose(pipe);
    return total;
}

struct Timelines {
    std::vector<Sample> host; // the host application's sent bytes
    std::vector<Sample> wire; // acknowledged by the receiving kernel
};

// Both while `body` runs.
Timelines timelines_of(testing::FakePartServer& host, int port, const std::function<bool()>& body, bool& ok) {
    std::atomic<bool> done{false};
    Sampler app, wire;
    const std::uint64_t before = host.body_bytes_sent();
    std::thread app_sampler([&] {
        while (!done) {
            app.add(host.body_bytes_sent() - before);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    std::thread wire_sampler([&] {
        std::uint64_t most = 0; // connections that closed drop out of the count
        while (!done) {
            most = std::max(most, acked_from_port(port));
            wire.add(most);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    ok = body();
    done = true;
    app_sampler.join();
    wire_sampler.join();
    return {std::move(app.samples), std::move(wire.samples)};
}

double bytes_at(const std::vector<Sample>& s, double t) {
    std::uint64_t b = 0;
    for (const auto& x : s)
        if (x.t <= t) b = x.bytes;
    return static_cast<double>(b);
}

double rate(const std::vector<Sample>& s, double from, double to) {
    return (bytes_at(s, to) - bytes_at(s, from)) / (to - from);
}

// When the last byte went out.
double transfer_end(const std::vector<Sample>& s) {
    for (const auto& x : s)
        if (x.bytes == s.back().bytes) return x.t;
    return 0;
}

// The busiest half-second within [from, to), in bytes a second.
double peak_half_second(const std::vector<Sample>& s, double from, double to) {
    double peak = 0;
    for (double w = from; w + 0.5 <= to; w += 0.01)
        peak = std::max(peak, rate(s, w, w + 0.5));
    return peak;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct Stat {
    std::vector<double> error, burst, start_burst;
    void print(const char* who) const {
        auto [e_lo, e_hi] = std::minmax_element(error.begin(), error.end());
        auto [b_lo, b_hi] = std::minmax_element(burst.begin(), burst.end());
        auto [s_lo, s_hi] = std::minmax_element(start_burst.begin(), start_burst.end());
        std::printf("    %-31s rate error %+6.1f %% (range %+.1f to %+.1f); busiest half-second %.2fx (range "
                    "%.2f-%.2f), within the first second %.2fx (range %.2f-%.2f)\n",
                    who, median(error), *e_lo, *e_hi, median(burst), *b_lo, *b_hi, median(start_burst), *s_lo,
                    *s_hi);
    }
};

} // namespace

int main(int argc, char** argv) {
    int rounds = 3;
    for (int i = 1; i + 1 < argc; i += 2)
        if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::atoi(argv[i + 1]);
    if (std::system("curl --version >/dev/null 2>&1") != 0) {
        std::printf("curl is missing: nothing to compare with\n");
        return 1;
    }
    const fs::path dir = bench::scratch_dir("download-limit");
    testing::FakePartServer host;
    Endpoints endpoints;
    endpoints.download_base = host.base_url();
    const int port = std::atoi(host.base_url().substr(host.base_url().rfind(':') + 1).c_str());
    bool all_ok = true;

    for (const std::uint32_t limit : {2u, 4u, 25u}) {
        // 10 s at the limit; the change runs take 3 s at it and 3.5 s at twice it.
        const std::uint64_t size = static_cast<std::uint64_t>(limit) * (1 << 20) * 10;
        bench::write_noise_file(dir / "part.bin", size, limit);
        const std::string content = testing::read_file(dir / "part.bin");
        host.serve("/data/android/v1/part.bin", content);
        const std::string url = endpoints.download_base + "/data/android/v1/part.bin";
        const double want = limit * MB;
        std::printf("limit %u MB/s, %llu MB file, %d rounds\n", limit,
                    static_cast<unsigned long long>(size >> 20), rounds);

        // Also records what the launcher read off the socket, from its first byte on.
        std::vector<Sample> read_line;
        auto ours = [&](const fs::path& file, SpeedLimit speed, std::function<void()> during) {
            fs::remove(file);
            GameDataOptions options;
            options.speed_limit = std::move(speed);
            options.publish_interval = std::chrono::milliseconds(0);
            platform::HttpClient client(options.client);
            GameDataTask ctx{SharedGameDataState{}, {}, make_stop_flag()};
            read_line.clear();
            std::optional<Clock::time_point> first;
            PartLoopHooks hooks;
            hooks.on_publish = [&](std::uint64_t bytes, std::uint64_t, double) {
                const auto now = Clock::now();
                if (bytes > 0 && !first) first = now;
                if (first) read_line.push_back({std::chrono::duration<double>(now - *first).count(), bytes});
            };
            std::thread changer(during);
            const PartOutcome out = fetch_part(client, endpoints, ctx, PartToFetch{"part.bin", file, size},
                                               PartLoopRules{}, hooks, options);
            changer.join();
            return out.end == PartEnd::Complete && testing::read_file(file) == content;
        };
        auto theirs = [&](const fs::path& file) {
            fs::remove(file);
            const std::string command = "curl -s --limit-rate " + std::to_string(limit) + "M -o " +
                                        bench::quoted(file) + " '" + url + "'";
            return std::system(command.c_str()) == 0 && testing::read_file(file) == content;
        };

        Stat stat_ours, stat_ours_wire, stat_read, stat_curl, stat_curl_wire, stat_change;
        auto add = [&](Stat& stat, const std::vector<Sample>& line) {
            stat.error.push_back((rate(line, 1.0, 6.0) / want - 1) * 100); // a 5 s window
            stat.burst.push_back(peak_half_second(line, 0.0, transfer_end(line)) / want);
            stat.start_burst.push_back(peak_half_second(line, 0.0, 1.0) / want);
        };
        for (int r = 0; r < rounds; ++r) {
            for (int side = 0; side < 2; ++side) {
                const bool launcher_side = (side == 0) == (r % 2 == 0);
                bool ok = false;
                const Timelines lines = timelines_of(
                    host, port,
                    [&] {
                        return launcher_side ? ours(dir / "ours.bin", make_speed_limit(limit), [] {})
                                             : theirs(dir / "curl.bin");
                    },
                    ok);
                all_ok = all_ok && ok;
                if (!ok)
                    std::printf("    round %d: the %s file is wrong\n", r,
                                launcher_side ? "launcher's" : "curl");
                add(launcher_side ? stat_ours : stat_curl, lines.host);
                add(launcher_side ? stat_ours_wire : stat_curl_wire, lines.wire);
                if (launcher_side) add(stat_read, read_line);
            }
        }
        stat_ours.print("launcher (token bucket), host");
        stat_ours_wire.print("  the same, on the wire");
        stat_read.print("  the same, as the launcher read");
        stat_curl.print("curl --limit-rate, host");
        stat_curl_wire.print("  the same, on the wire");

        // A change during the transfer: to twice the limit 3 s in, measured from 4 s to the end.
        for (int r = 0; r < rounds; ++r) {
            SpeedLimit speed = make_speed_limit(limit);
            bool ok = false;
            const auto line = timelines_of(
                                  host, port,
                                  [&] {
                                      return ours(dir / "ours.bin", speed, [speed, limit] {
                                          std::this_thread::sleep_for(std::chrono::seconds(3));
                                          speed->store(limit * 2);
                                      });
                                  },
                                  ok)
                                  .host;
            all_ok = all_ok && ok;
            const double end = transfer_end(line);
            stat_change.error.push_back((rate(line, 4.0, end) / (2 * want) - 1) * 100);
            stat_change.burst.push_back(peak_half_second(line, 3.0, end) / (2 * want));
            stat_change.start_burst.push_back(peak_half_second(line, 3.0, 4.0) / (2 * want));
        }
        stat_change.print("launcher, changed to 2x at 3 s");
    }
    std::printf("%s\n", all_ok ? "every file whole" : "SOME TRANSFERS FAILED");
    return all_ok ? 0 : 1;
}
