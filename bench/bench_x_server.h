#pragma once
// The X server a bench draws on, and pinning a running process (the server, a window manager) to
// the cores a comparison measures.
#include "bench_compare.h"

#include <sys/types.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace launcher::bench {

inline std::string cpu_list(const std::vector<int>& cpus) {
    std::string out;
    for (int c : cpus)
        out += (out.empty() ? "" : ",") + std::to_string(c);
    return out;
}

// Every thread of a running process onto `cpus`.
inline void pin_process(pid_t pid, const std::vector<int>& cpus) {
    run_command("taskset -a -cp " + cpu_list(cpus) + " " + std::to_string(pid) + " >/dev/null");
}

// The X server of this display (started by xvfb-run with the display among its arguments).
inline pid_t x_server_pid() {
    const char* display = std::getenv("DISPLAY");
    if (!display) return 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream comm(entry.path() / "comm");
        std::string c;
        std::getline(comm, c);
        if (c != "Xvfb") continue;
        std::ifstream cmd(entry.path() / "cmdline");
        std::string arg;
        while (std::getline(cmd, arg, '\0'))
            if (arg == display) return static_cast<pid_t>(std::stol(name));
    }
    return 0;
}

} // namespace launcher::bench
