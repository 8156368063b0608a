#include "processes/bridge_start.h"

#include "core/install_paths.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/tcp_probe.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace launcher {

BridgeStartOptions bridge_start_options(const Endpoints& endpoints) {
    BridgeStartOptions o;
    o.host = endpoints.bridge_host;
    o.port = endpoints.bridge_port;
    return o;
}

namespace {

// The runtime's launcher reads its command line through the ANSI code page, so the folders under
// the install root are named relative to it (its working folder): their names are plain ASCII,
// whatever the root's own name is.
std::string below_root(const std::filesystem::path& install_root, const std::filesystem::path& path) {
    return platform::path_to_utf8(path.lexically_relative(install_root));
}

// The APK may lie anywhere: its path in a form the runtime reads back intact.
std::optional<std::string> passable_apk_path(const std::string& apk_path) {
    if (apk_path.empty()) return apk_path;
    return platform::narrow_safe_path(platform::path_from_utf8(apk_path));
}

} // namespace

std::optional<std::string> bridge_start_problem(const std::string& apk_path) {
    if (passable_apk_path(apk_path)) return std::nullopt;
    return "The bridge server cannot be given the APK's path (" + apk_path +
           "): Windows has no short name for it. Move the APK to a folder with a plain (ASCII) name.";
}

platform::ProcessSpec bridge_server_process(const std::filesystem::path& install_root,
                                            const std::string& apk_path) {
    std::string class_path;
    for (const auto& entry : bridge_class_path(install_root)) {
        if (!class_path.empty()) class_path += platform::path_list_separator();
        class_path += below_root(install_root, entry);
    }
    platform::ProcessSpec command;
    command.program = java_runtime_path(install_root);
    command.args = {"-Xverify:none",
                    "-Dmixal.dataRoot=" + below_root(install_root, save_data_dir(install_root)),
                    "-Dmixal.apk=" + passable_apk_path(apk_path).value_or(apk_path),
                    "-cp",
                    class_path,
                    "MixalBridgeServer"};
    command.working_dir = install_root;
    command.no_window = true;
    return command;
}

bool ensure_bridge_server(const std::filesystem::path& install_root, const std::string& apk_path,
                          const BridgeStartOptions& options) {
    using Clock = std::chrono::steady_clock;
    // The whole call, waiting for another caller included, stays within this caller's own budget.
    const auto deadline = Clock::now() + options.first_probe_timeout +
                          options.max_probes * (options.probe_timeout + options.probe_pause);
    // One caller at a time: a second caller then finds the first one's server already listening.
    // One that cannot wait that long looks at the port once and leaves the start to the first.
    // A flag under a plain mutex with a timed wait, not a timed mutex: ThreadSanitizer does not see
    // glibc's clock-based timed lock and reports its unlock as one of an unlocked mutex. Never
    // destroyed: detached jobs may still be in here while the process runs its exit handlers.
    struct Gate {
        std::mutex mutex;
        std::condition_variable released;
        bool held = false;
    };
    static Gate& gate = *new Gate;
    {
        std::unique_lock lock(gate.mutex);
        if (!gate.released.wait_until(lock, deadline, [] { return !gate.held; })) {
            lock.unlock();
            return platform::tcp_connects(options.host, options.port, options.probe_timeout);
        }
        gate.held = true;
    }
    struct Release {
        ~Release() {
            {
                std::lock_guard lock(gate.mutex);
                gate.held = false;
            }
            gate.released.notify_one();
        }
    } release;

    if (platform::tcp_connects(options.host, options.port, options.first_probe_timeout)) return true;

    const auto command = bridge_server_process(install_root, apk_path);
    std::error_code ec;
    if (!std::filesystem::exists(command.program, ec)) {
        platform::log_warn("bridge: nothing answers on {}:{} and there is no runtime at {}", options.host,
                           options.port, platform::path_to_utf8(command.program));
        return false;
    }
    // A server that cannot open the APK would answer, but wrongly; the caller says why instead.
    if (bridge_start_problem(apk_path)) return false;
    platform::log_info("bridge: nothing answers on {}:{}; starting the server", options.host, options.port);
    // A start failure shows up as failed probes below.
    (void)platform::start_process(command);

    const auto started = Clock::now();
    int probes = 0;
    for (; probes < options.max_probes && Clock::now() < deadline; ++probes) {
        if (platform::tcp_connects(options.host, options.port, options.probe_timeout)) {
            platform::log_info(
                "bridge: answering after {} probe(s), {} ms", probes + 1,
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count());
            return true;
        }
        std::this_thread::sleep_for(options.probe_pause);
    }
    platform::log_warn("bridge: no answer on {}:{} after {} probe(s)", options.host, options.port, probes);
    return false;
}

} // namespace launcher
