#include "processes/bridge_start.h"

#include "core/install_paths.h"
#include "platform/files.h"
#include "platform/tcp_probe.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace launcher {

BridgeStartOptions bridge_start_options(const Endpoints& endpoints) {
    BridgeStartOptions o;
    o.host = endpoints.bridge_host;
    o.port = endpoints.bridge_port;
    return o;
}

platform::ProcessSpec bridge_server_process(const std::filesystem::path& install_root,
                                            const std::string& apk_path) {
    std::string class_path;
    for (const auto& entry : bridge_class_path(install_root)) {
        if (!class_path.empty()) class_path += platform::path_list_separator();
        class_path += platform::path_to_utf8(entry);
    }
    platform::ProcessSpec command;
    command.program = java_runtime_path(install_root);
    command.args = {"-Xverify:none",
                    "-Dmixal.dataRoot=" + platform::path_to_utf8(save_data_dir(install_root)),
                    "-Dmixal.apk=" + apk_path,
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
    static std::timed_mutex serial;
    std::unique_lock lock(serial, std::defer_lock);
    if (!lock.try_lock_until(deadline))
        return platform::tcp_connects(options.host, options.port, options.probe_timeout);

    if (platform::tcp_connects(options.host, options.port, options.first_probe_timeout)) return true;

    const auto command = bridge_server_process(install_root, apk_path);
    std::error_code ec;
    if (!std::filesystem::exists(command.program, ec)) return false;
    // A start failure shows up as failed probes below.
    (void)platform::start_process(command);

    for (int i = 0; i < options.max_probes && Clock::now() < deadline; ++i) {
        if (platform::tcp_connects(options.host, options.port, options.probe_timeout)) return true;
        std::this_thread::sleep_for(options.probe_pause);
    }
    return false;
}

} // namespace launcher
