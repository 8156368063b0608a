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
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace launcher::bench {

struct Options {
    int rounds = 3;
    int port = 0;                // for benches that run a server: the port it binds (0: the bench's default)
    std::filesystem::path cache; // where generated inputs are kept between runs
};

// --rounds N, --port N, --cache DIR; anything else is left for the bench.
inline Options parse_options(int argc, char** argv, int default_port = 0) {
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
};

struct Spread {
    double median = 0, low = 0, high = 0;
};

inline Spread spread_of(std::vector<double> values) {
    Spread s;
    if (values.empty()) return s;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    s.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    s.low = values.front();
    s.high = values.back();
    return s;
}

struct Comparison {
    bool ok = true;
    std::vector<double> ours;                // seconds per round
    std::vector<std::vector<double>> theirs; // per tool, seconds per round
    std::vector<std::vector<double>> ratios; // per tool: tool time / launcher time, per round
};

inline double timed(const Contender& c, bool& ok) {
    c.reset();
    const auto t0 = std::chrono::steady_clock::now();
    const bool ran = c.run();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const bool right = ran && c.verify();
    if (!right) {
        std::printf("  %s: %s\n", c.name.c_str(), ran ? "OUTPUT WRONG" : "FAILED");
        ok = false;
    }
    return s;
}

// Round r runs the launcher first when r is even and last when it is odd.
inline Comparison compare(const std::string& what, const Contender& ours, const std::vector<Contender>& tools,
                          const std::vector<std::filesystem::path>& inputs, int rounds) {
    Comparison out;
    out.theirs.resize(tools.size());
    out.ratios.resize(tools.size());
    for (int r = 0; r < rounds; ++r) {
        std::vector<double> tool_times(tools.size());
        double mine = 0;
        auto run_ours = [&] {
            sync_and_warm(inputs);
            mine = timed(ours, out.ok);
        };
        auto run_tools = [&] {
            for (std::size_t i = 0; i < tools.size(); ++i) {
                sync_and_warm(inputs);
                tool_times[i] = timed(tools[i], out.ok);
            }
        };
        if (r % 2 == 0) {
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
    }
    const Spread o = spread_of(out.ours);
    std::printf("%s (%d rounds, %u cores)\n", what.c_str(), rounds, std::thread::hardware_concurrency());
    std::printf("  %-26s median %8.2f s  (%.2f-%.2f)\n", ours.name.c_str(), o.median, o.low, o.high);
    for (std::size_t i = 0; i < tools.size(); ++i) {
        const Spread t = spread_of(out.theirs[i]);
        const Spread q = spread_of(out.ratios[i]);
        std::printf(
            "  %-26s median %8.2f s  (%.2f-%.2f)   ratio tool/launcher median %.2f (range %.2f-%.2f)\n",
            tools[i].name.c_str(), t.median, t.low, t.high, q.median, q.low, q.high);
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
