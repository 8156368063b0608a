// Stands in for the programs the launcher starts (the game, the Java runtime, the browser opener).
// Every run writes a record of its arguments, working folder and environment to
// $ORVEL_TEST_RECORD_DIR/<program name>-<unique>.txt (written whole, then renamed into place):
//   cwd=<folder>
//   cmdline=<text>        Windows only: the command line as the child received it
//   arg=<argument>        one line per argument
//   env=<NAME>=<value>    one line per variable, in the order the child's environment holds them
//   fd=<n> <target>       one line per open descriptor, read before anything else is opened (Linux)
// When started under the name "java" or "javaw" it then plays the bridge server: after
// $ORVEL_TEST_LISTEN_DELAY_MS it accepts HTTP on 127.0.0.1:$ORVEL_TEST_BRIDGE_PORT until
// GET /quit or $ORVEL_TEST_LIFETIME_MS (default 20000) passes; ORVEL_TEST_NO_LISTEN=1 makes it
// exit without listening. Before it exits it sleeps $ORVEL_TEST_SLEEP_MS (default 0). Exit code:
// $ORVEL_TEST_EXIT_CODE (default 0).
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
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dirent.h>
#include <unistd.h>
extern char** environ;
#endif

namespace {

struct Invocation {
    std::string cwd, command_line;
    std::vector<std::string> args; // without the program
    std::vector<std::string> env;
};

#ifdef _WIN32
// Texts are recorded as UTF-8, whatever the system's code page.
std::string utf8(const wchar_t* text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string out(static_cast<std::size_t>(n - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    return out;
}

Invocation invocation(int argc, wchar_t** argv) {
    Invocation inv;
    wchar_t dir[4096];
    const DWORD n = GetCurrentDirectoryW(4096, dir);
    inv.cwd = n > 0 && n < 4096 ? utf8(dir) : std::string();
    inv.command_line = utf8(GetCommandLineW());
    for (int i = 1; i < argc; ++i)
        inv.args.push_back(utf8(argv[i]));
    if (wchar_t* block = GetEnvironmentStringsW()) {
        for (const wchar_t* p = block; *p; p += wcslen(p) + 1)
            inv.env.push_back(utf8(p));
        FreeEnvironmentStringsW(block);
    }
    return inv;
}
#else

Invocation invocation(int argc, char** argv) {
    Invocation inv;
    inv.cwd = std::filesystem::current_path().string();
    for (int i = 1; i < argc; ++i)
        inv.args.emplace_back(argv[i]);
    for (char** e = environ; e && *e; ++e)
        inv.env.emplace_back(*e);
    return inv;
}
#endif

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

void write_record(const std::string& stem, const Invocation& inv, const std::vector<std::string>& fds) {
    const std::string dir = env_or("ORVEL_TEST_RECORD_DIR", "");
    if (dir.empty()) return;
    std::random_device rd;
    const std::string unique = std::to_string(rd()) + std::to_string(rd());
    const std::filesystem::path final_path = std::filesystem::path(dir) / (stem + "-" + unique + ".txt");
    const std::filesystem::path tmp = std::filesystem::path(dir) / (".tmp-" + unique);
    {
        std::ofstream out(tmp, std::ios::binary);
        out << "cwd=" << inv.cwd << "\n";
#ifdef _WIN32
        out << "cmdline=" << inv.command_line << "\n";
#endif
        for (const auto& a : inv.args)
            out << "arg=" << a << "\n";
        for (const auto& e : inv.env)
            out << "env=" << e << "\n";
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

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
#else
int main(int argc, char** argv) {
#endif
    const std::vector<std::string> fds = inherited_descriptors();
    const std::string stem = std::filesystem::path(argv[0]).stem().string();
    write_record(stem, invocation(argc, argv), fds);
    if (stem == "java" || stem == "javaw") serve_as_bridge();
    std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(env_or("ORVEL_TEST_SLEEP_MS", "0"))));
    return std::stoi(env_or("ORVEL_TEST_EXIT_CODE", "0"));
}
