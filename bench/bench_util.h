#pragma once
// Small helpers shared by the benchmark programs: timing, a scratch folder, peak memory, and
// running the tool a user would reach for instead.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace launcher::bench {

// User + system CPU in seconds of RUSAGE_SELF, RUSAGE_THREAD or RUSAGE_CHILDREN.
inline double cpu_seconds(int who) {
    rusage u{};
    getrusage(who, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// User + system CPU of another process (all its threads) so far, in seconds; 0 when it is gone.
inline double process_cpu_seconds(long pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(stat.substr(close + 2));
    std::string skip;
    for (int i = 3; i < 14; ++i) // fields 3..13 precede utime
        fields >> skip;
    double user = 0, system = 0;
    fields >> user >> system;
    return (user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

inline double seconds_of(const std::function<void()>& body) {
    auto t0 = std::chrono::steady_clock::now();
    body();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Runs a command line (fixed text built by the bench itself); its time in seconds, or -1 on failure.
inline double time_command(const std::string& command) {
    double t = -1;
    int rc = 0;
    t = seconds_of([&] { rc = std::system(command.c_str()); });
    return rc == 0 ? t : -1;
}

// Starts the peak resident set (VmHWM) afresh at the current use, so a run's own peak can be read.
inline void reset_peak_rss() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Peak resident set of this process so far (or since reset_peak_rss), in KiB (VmHWM).
inline long peak_rss_kib() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// Drops the page cache's claim on nothing: benchmarks run warm, both sides alike, one after the
// other on the same files.
inline std::filesystem::path scratch_dir(const std::string& name) {
    auto dir = std::filesystem::temp_directory_path() / ("orvel-bench-" + name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// Writes `size` bytes of incompressible data (a repeated 1 MiB random block shifted per MiB).
inline void write_noise_file(const std::filesystem::path& path, std::uint64_t size, unsigned seed) {
    std::string block(1 << 20, '\0');
    unsigned x = seed * 2654435761u + 1;
    for (auto& c : block) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (std::uint64_t written = 0, i = 0; written < size; ++i) {
        block[i % block.size()] ^= static_cast<char>(i); // no two MiB alike
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), size - written));
        out.write(block.data(), static_cast<std::streamsize>(n));
        written += n;
    }
}

// Runs a command line built by the bench itself under /bin/sh and gives the peak resident set of the
// largest process of it (the shell and everything it ran), in KiB; -1 when it failed. A child forked
// from here counts the pages it shared with this process before its exec in its own peak, so the
// shell runs under GNU time, a small program whose child is measured instead.
inline long run_command_peak_rss_kib(const std::string& command) {
    char report[] = "/tmp/orvel-bench-rss-XXXXXX";
    const int fd = ::mkstemp(report);
    if (fd < 0) return -1;
    ::close(fd);
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        ::execl("/usr/bin/time", "time", "-q", "-f", "%M", "-o", report, "/bin/sh", "-c", command.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    long kib = -1;
    if (::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        std::ifstream(report) >> kib;
    std::filesystem::remove(report);
    return kib;
}

inline void print_ratio(const char* what, double ours, const char* tool, double theirs) {
    std::printf("%-34s launcher %8.2f s   %-14s %8.2f s   ratio (tool/launcher) %.2f\n", what, ours, tool,
                theirs, theirs / ours);
}

} // namespace launcher::bench
