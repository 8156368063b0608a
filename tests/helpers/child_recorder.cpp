// Stands in for the programs the launcher starts (the game, the Java runtime, the browser opener).
// Every run writes a record of its arguments, working folder and environment to
// $ORVEL_TEST_RECORD_DIR/<program name>-<unique>.txt (written whole, then renamed into place):
//   cwd=<folder>
//   arg=<argument>        one line per argument
//   env=<NAME>=<value>    one line per variable
//   fd=<n> <target>       one line per open descriptor, read before anything else is opened (Linux)
// When started under the name "java" or "javaw" it then plays the bridge server: after
// $ORVEL_TEST_LISTEN_DELAY_MS it accepts HTTP on 127.0.0.1:$ORVEL_TEST_BRIDGE_PORT until
// GET /quit or $ORVEL_TEST_LIFETIME_MS (default 20000) passes; ORVEL_TEST_NO_LISTEN=1 makes it
// exit without listening. Exit code: $ORVEL_TEST_EXIT_CODE (default 0).
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#define ORVEL_ENVIRON _environ
#else
#include <dirent.h>
#include <unistd.h>
extern char** environ;
#define ORVEL_ENVIRON environ
#endif

namespace {

std::string env_or(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : fallback;
}

// The descriptors this process was started with, as "<n> <what it points at>".
std::vector<std::string> inherited_descriptors() {
    std::vector<std::string> out;
#ifdef __linux__
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return out;
    const int own = dirfd(dir);
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || std::stoi(name) == own) continue;
        char target[4096];
        const ssize_t n = readlink(("/proc/self/fd/" + name).c_str(), target, sizeof target - 1);
        out.push_back(name + " " + std::string(target, n > 0 ? static_cast<std::size_t>(n) : 0));
    }
    closedir(dir);
#endif
    return out;
}

void write_record(const std::string& stem, int argc, char** argv, const std::vector<std::string>& fds) {
    const std::string dir = env_or("ORVEL_TEST_RECORD_DIR", "");
    if (dir.empty()) return;
    std::random_device rd;
    const std::string unique = std::to_string(rd()) + std::to_string(rd());
    const std::filesystem::path final_path = std::filesystem::path(dir) / (stem + "-" + unique + ".txt");
    const std::filesystem::path tmp = std::filesystem::path(dir) / (".tmp-" + unique);
    {
        std::ofstream out(tmp, std::ios::binary);
        out << "cwd=" << std::filesystem::current_path().string() << "\n";
        for (int i = 1; i < argc; ++i)
            out << "arg=" << argv[i] << "\n";
        for (char** e = ORVEL_ENVIRON; e && *e; ++e)
            out << "env=" << *e << "\n";
        for (const auto& fd : fds)
            out << "fd=" << fd << "\n";
    }
    std::filesystem::rename(tmp, final_path);
}

void serve_as_bridge() {
    if (env_or("ORVEL_TEST_NO_LISTEN", "") == "1") return;
    const int port = std::stoi(env_or("ORVEL_TEST_BRIDGE_PORT", "0"));
    const int delay_ms = std::stoi(env_or("ORVEL_TEST_LISTEN_DELAY_MS", "0"));
    const int lifetime_ms = std::stoi(env_or("ORVEL_TEST_LIFETIME_MS", "20000"));
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
    httplib::Server server;
    server.Get("/quit", [&server](const httplib::Request&, httplib::Response& res) {
        res.set_content("bye", "text/plain");
        server.stop();
    });
    if (!server.bind_to_port("127.0.0.1", port)) return;
    std::atomic<bool> done{false};
    std::thread limit([&server, &done, lifetime_ms] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(lifetime_ms);
        while (!done && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // stop() only takes effect once the loop runs, so repeat it until listening has ended.
        while (!done) {
            server.stop();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    server.listen_after_bind();
    done = true;
    limit.join();
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> fds = inherited_descriptors();
    const std::string stem = std::filesystem::path(argv[0]).stem().string();
    write_record(stem, argc, argv, fds);
    if (stem == "java" || stem == "javaw") serve_as_bridge();
    return std::stoi(env_or("ORVEL_TEST_EXIT_CODE", "0"));
}
