#pragma once
// A temp install root with the child_recorder helper standing in for the game and the Java runtime,
// records collected in a temp folder, and shrunk bridge timings on a free local port.
#include "core/install_paths.h"
#include "platform/http.h"
#include "platform/process.h"
#include "platform/tcp_probe.h"
#include "processes/bridge_start.h"
#include "support/child_record.h"
#include "support/local_server.h"
#include "support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

namespace launcher {

class LaunchFixture : public ::testing::Test {
  protected:
    testing::TempDir root;
    testing::TempDir records;
    std::uint16_t port = free_port();
    testing::ScopedEnv record_dir{"ORVEL_TEST_RECORD_DIR", records.path().string()};
    testing::ScopedEnv bridge_port{"ORVEL_TEST_BRIDGE_PORT", std::to_string(port)};
    std::string java_stem = std::filesystem::path(platform::java_launcher_file_name()).stem().string();
    std::string game_stem = "orvel";

    static std::uint16_t free_port() {
        testing::LocalHttpServer probe;
        probe.start();
        return static_cast<std::uint16_t>(probe.port());
    } // closed again when `probe` ends

    BridgeStartOptions quick_bridge(int probes = 50) const {
        BridgeStartOptions o;
        o.port = port;
        o.first_probe_timeout = std::chrono::milliseconds(100);
        o.probe_timeout = std::chrono::milliseconds(100);
        o.probe_pause = std::chrono::milliseconds(20);
        o.max_probes = probes;
        return o;
    }

    void install_java() { testing::install_child_recorder(java_runtime_path(root.path())); }
    void install_game() { testing::install_child_recorder(game_executable_path(root.path())); }

    // Ends a Java stand-in that may be listening on the bridge port.
    void TearDown() override {
        if (!platform::tcp_connects("127.0.0.1", port, std::chrono::milliseconds(100))) return;
        platform::HttpClient client;
        platform::HttpRequest quit;
        quit.url = "http://127.0.0.1:" + std::to_string(port) + "/quit";
        quit.total_timeout = std::chrono::seconds(5);
        (void)client.get(quit);
    }
};

} // namespace launcher
