#pragma once
// The one way every benchmark compares the launcher with the tool a user would pick instead:
// several rounds in alternating order, the inputs synced and warmed alike before each timed run,
// every side's output verified, and the per-round ratio printed as median and range.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sched.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "spread.h"

namespace launcher::bench {

struct Options {
    int rounds = 3;
    int port = 0;                // for benches that run a server: the port it binds (0: the bench's default)
    std::filesystem::path cache; // where generated inputs are kept between runs
    std::vector<int> cores; // run everything once per count, pinned to that many CPUs (empty: as started)
};

// The CPUs this process may run on (what taskset left it).
inline std::vector<int> allowed_cpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> out;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return out;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &set)) out.push_back(c);
    return out;
}

// Pins this process (and the tools it starts) to the first `count` of `cpus`; false if there are fewer.
inline bool pin_to(const std::vector<int>& cpus, int count) {
    if (count > static_cast<int>(cpus.size())) return false;
    cpu_set_t set;
    CPU_ZERO(&set);
    std::string list;
    for (int i = 0; i < count; ++i) {
        CPU_SET(cpus[static_cast<std::size_t>(i)], &set);
        list += (i ? "," : "") + std::to_string(cpus[static_cast<std::size_t>(i)]);
    }
    if (sched_setaffinity(0, sizeof set, &set) != 0) return false;
    std::printf("== pinned to %d cores (cpus %s)\n", count, list.c_str());
    return true;
}

// Runs `body` once per core count of --cores (else of `defaults`), pinned to that many CPUs; counts
// beyond what this process may use are skipped with a line that says so. False if any run failed.
inline bool for_each_core_count(const Options& options, std::vector<int> defaults,
                                const std::function<bool()>& body) {
    const std::vector<int> cpus = allowed_cpus();
    const std::vector<int>& counts = options.cores.empty() ? defaults : options.cores;
    bool ok = true;
    for (int count : counts) {
        if (!pin_to(cpus, count)) {
            std::printf("== %d cores asked, only %zu allowed: skipped\n", count, cpus.size());
            continue;
        }
        ok = body() && ok;
    }
    return ok;
}

// The machine's load when a comparison starts: other work on it slows every side, not alike.
inline std::string load_average() {
    std::ifstream in("/proc/loadavg");
    double one = 0;
    in >> one;
    return std::to_string(one).substr(0, 4) + " on " + std::to_string(std::thread::hardware_concurrency()) +
           " CPUs";
}

// --rounds N, --port N, --cache DIR, --cores N[,N...]; anything else is left for the bench.
inline Options parse_options(int argc, char** argv, int default_port = 0) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // a bench's log shows each line as it comes
    Options o;
    o.port = default_port;
    const char* home = std::getenv("HOME");
    o.cache = std::filesystem::path(home ? home : "/tmp") / ".cache" / "orvel-bench";
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--rounds")
            o.rounds = std::max(1, std::atoi(argv[++i]));
        else if (flag == "--port")
            o.port = std::atoi(argv[++i]);
        else if (flag == "--cache")
            o.cache = argv[++i];
        else if (flag == "--cores") {
            const std::string list = argv[++i];
            for (std::size_t at = 0; at < list.size();) {
                const std::size_t comma = std::min(list.find(',', at), list.size());
                o.cores.push_back(std::atoi(list.substr(at, comma - at).c_str()));
                at = comma + 1;
            }
        }
    }
    std::filesystem::create_directories(o.cache);
    return o;
}

// Writes dirty pages out, then reads each input through once, so every side starts from the same
// warm page cache.
inline void sync_and_warm(const std::vector<std::filesystem::path>& inputs) {
    ::sync();
    std::vector<char> buffer(1 << 20);
    for (const auto& p : inputs) {
        const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
        while (::read(fd, buffer.data(), buffer.size()) > 0) {
        }
        ::close(fd);
    }
}

struct Contender {
    std::string name;
    std::function<void()> reset;  // untimed: clears the previous run's output
    std::function<bool()> run;    // timed: false when the run failed
    std::function<bool()> verify; // untimed: the output is what it must be
    // A floor (the disk's own speed, say) is timed in the same rounds and printed beside the tools,
    // but is no tool a user would pick: it never counts as the round's fastest.
    bool floor = false;
};

struct Comparison {
    bool ok = true;
    std::vector<double> ours;                // seconds per round
    std::vector<std::vector<double>> theirs; // per tool, seconds per round
    std::vector<std::vector<double>> ratios; // per tool: tool time / launcher time, per round
    std::vector<double> fastest;             // the round's fastest tool time / launcher time
};

// `counted` turns the whole run's seconds into the part of it to count (empty: all of it).
inline double timed(const Contender& c, bool& ok, const std::function<double(double)>& counted = {}) {
    c.reset();
    const auto t0 = std::chrono::steady_clock::now();
    const bool ran = c.run();
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (counted) s = counted(s);
    const bool right = ran && c.verify();
    if (!right) {
        std::printf("  %s: %s\n", c.name.c_str(), ran ? "OUTPUT WRONG" : "FAILED");
        ok = false;
    }
    return s;
}

// Round r runs the launcher first when r is even and last when it is odd.
// With `settle_inputs` false the inputs are left as each side's reset made them (e.g. just written,
// still dirty in the page cache) instead of synced and read through. `ours_counted`: as for timed.
inline Comparison compare(const std::string& what, const Contender& ours, const std::vector<Contender>& tools,
                          const std::vector<std::filesystem::path>& inputs, int rounds,
                          bool settle_inputs = true, const std::function<double(double)>& ours_counted = {},
                          int first_round = 0) {
    Comparison out;
    out.theirs.resize(tools.size());
    out.ratios.resize(tools.size());
    for (int r = 0; r < rounds; ++r) {
        std::vector<double> tool_times(tools.size());
        double mine = 0;
        auto run_ours = [&] {
            if (settle_inputs) sync_and_warm(inputs);
            mine = timed(ours, out.ok, ours_counted);
        };
        auto run_tools = [&] {
            for (std::size_t i = 0; i < tools.size(); ++i) {
                if (settle_inputs) sync_and_warm(inputs);
                tool_times[i] = timed(tools[i], out.ok);
            }
        };
        // first_round: a long comparison run as several one-round runs keeps alternating.
        if ((r + first_round) % 2 == 0) {
            run_ours();
            run_tools();
        } else {
            run_tools();
            run_ours();
        }
        out.ours.push_back(mine);
        for (std::size_t i = 0; i < tools.size(); ++i) {
            out.theirs[i].push_back(tool_times[i]);
            out.ratios[i].push_back(tool_times[i] / mine);
        }
        double fastest = 0;
        for (std::size_t i = 0; i < tools.size(); ++i)
            if (!tools[i].floor && (fastest == 0 || tool_times[i] < fastest)) fastest = tool_times[i];
        if (fastest > 0) out.fastest.push_back(fastest / mine);
    }
    const Spread o = spread_of(out.ours);
    std::printf("%s (%d rounds, %zu cores, load %s)\n", what.c_str(), rounds, allowed_cpus().size(),
                load_average().c_str());
    std::printf("  %-26s median %8.2f s  (%.2f-%.2f)\n", ours.name.c_str(), o.median, o.low, o.high);
    for (std::size_t i = 0; i < tools.size(); ++i) {
        const Spread t = spread_of(out.theirs[i]);
        const Spread q = spread_of(out.ratios[i]);
        std::printf("  %-26s median %8.2f s  (%.2f-%.2f)   ratio %s/launcher median %.2f (range %.2f-%.2f)\n",
                    tools[i].name.c_str(), t.median, t.low, t.high, tools[i].floor ? "floor" : "tool",
                    q.median, q.low, q.high);
    }
    const auto real_tools =
        std::count_if(tools.begin(), tools.end(), [](const Contender& c) { return !c.floor; });
    if (real_tools > 1) {
        const Spread f = spread_of(out.fastest);
        std::printf("  against the faster tool of each round: ratio median %.2f (range %.2f-%.2f)\n",
                    f.median, f.low, f.high);
    }
    std::printf("  outputs %s\n", out.ok ? "verified on every side" : "NOT ALL VERIFIED");
    return out;
}

// Runs a command line built by the bench itself (fixed text and its own paths); true on status 0.
inline bool run_command(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

inline std::string quoted(const std::filesystem::path& p) {
    std::string out = "'";
    for (char c : p.string()) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

} // namespace launcher::bench
