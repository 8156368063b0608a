#pragma once
// Making sure the bridge server accepts connections, starting it on the private Java runtime when
// it does not.
#include "core/endpoints.h"
#include "platform/process.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace launcher {

struct BridgeStartOptions {
    std::string host = "127.0.0.1";
    std::uint16_t port = 28080;
    std::chrono::milliseconds first_probe_timeout{120};
    std::chrono::milliseconds probe_timeout{100};
    std::chrono::milliseconds probe_pause{100}; // after each failed readiness probe
    int max_probes = 30;
};

// Product timings, the bridge address of `endpoints`.
BridgeStartOptions bridge_start_options(const Endpoints& endpoints);

// Why the bridge server cannot be started with this APK path (one that the runtime would read
// back mangled, with no short form to pass instead), for the caller's status line; nothing when it
// can be. `ensure_bridge_server` then starts nothing and is false.
std::optional<std::string> bridge_start_problem(const std::string& apk_path);

// The bridge server's command: the Java runtime with the save folder, the APK and the class path;
// working folder the install root (the class path and the save folder are named relative to it),
// the launcher's own environment.
platform::ProcessSpec bridge_server_process(const std::filesystem::path& install_root,
                                            const std::string& apk_path);

// True when the bridge accepts TCP connections, after starting it if it did not. Blocks for at most
// about first_probe_timeout + max_probes × (probe_timeout + probe_pause), the wait for another
// caller included. Calls are serialised process-wide, so callers racing on a closed port start one
// server, not several; a caller whose time runs out behind another one only looks at the port.
bool ensure_bridge_server(const std::filesystem::path& install_root, const std::string& apk_path,
                          const BridgeStartOptions& options = {});

} // namespace launcher
