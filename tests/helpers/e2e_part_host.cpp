// A stand-in download host for the end-to-end window test: serves the three game-data parts, cut
// from a real ZIP built at start, on 127.0.0.1:PORT at a slow pace, so a click can pause the
// transfer half-way.
//
// usage: e2e_part_host PORT WORK_DIR [BYTES_PER_SECOND]
// Writes into WORK_DIR:
//   expected/   the files the install's contents folder must hold afterwards
//   requests    one line per request: METHOD PATH RANGE ("-" when none)
//   sent        body bytes sent so far (rewritten whole, a few times a second)
//   ready       once it listens
// and reads from it:
//   rate        when present, the pace from then on (bytes a second), for the steps that need no
//               click half-way; write it whole (a new file renamed over it)
// Exit status 3 when the port is taken. Stops on SIGTERM or after a few minutes by itself.
#include "core/game_data_files.h"
#include "support/fake_part_server.h"
#include "support/zip_builder.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace launcher;
using namespace launcher::testing;

namespace {

std::atomic<bool> stop_requested{false};
constexpr auto LIFETIME = std::chrono::minutes(4);
constexpr auto POLL = std::chrono::milliseconds(20);

void write_whole(const fs::path& path, const std::string& text) {
    const fs::path temp = path.string() + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
    }
    fs::rename(temp, path);
}

std::string read_whole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The archive as the real one is laid out: everything under "contents/", the installed marker among
// them, one file large enough to take a few seconds at the host's pace.
std::vector<ZipEntrySpec> game_files() {
    std::string notes;
    for (int i = 0; i < 400; ++i)
        notes += "line " + std::to_string(i) + " of the bundled notes\n";
    return {
        {"contents/", "", false},
        {"contents/manifest/", "", false},
        {"contents/manifest/version_android_zip.manifestenc", pseudo_random_bytes(4096, 7), false},
        {"contents/assets/", "", false},
        {"contents/assets/bundle_0.bin", pseudo_random_bytes(5u * 1024u * 1024u + 12345u, 11), false},
        {"contents/assets/notes.txt", notes, true},
    };
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: e2e_part_host PORT WORK_DIR [BYTES_PER_SECOND]\n");
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const fs::path work = argv[2];
    const std::uint64_t rate = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1024u * 1024u;
    std::signal(SIGTERM, [](int) { stop_requested = true; });
    std::signal(SIGINT, [](int) { stop_requested = true; });

    const std::vector<ZipEntrySpec> entries = game_files();
    fs::create_directories(work);
    const fs::path zip_path = work / "game-data.zip";
    write_zip(zip_path, entries);
    for (const auto& e : entries) {
        const fs::path target = work / "expected" / fs::path(e.name).lexically_relative("contents");
        if (e.name.back() == '/') {
            fs::create_directories(target);
        } else {
            std::ofstream(target, std::ios::binary) << e.data;
        }
    }
    const std::string archive = read_whole(zip_path);
    fs::remove(zip_path);

    try {
        FakePartServer server(port);
        server.limit_rate(rate);
        const std::size_t cut = archive.size() / 3;
        const std::size_t bounds[] = {0, cut, 2 * cut, archive.size()};
        for (std::size_t i = 0; i < PART_NAMES.size(); ++i) {
            server.serve("/data/android/v1/" + std::string(PART_NAMES[i]),
                         archive.substr(bounds[i], bounds[i + 1] - bounds[i]));
        }
        write_whole(work / "sent", "0\n");
        write_whole(work / "ready", server.base_url() + "\n");

        std::ofstream log(work / "requests", std::ios::binary | std::ios::trunc);
        std::size_t logged = 0;
        std::uint64_t last_sent = 0;
        std::uint64_t current_rate = rate;
        const auto until = std::chrono::steady_clock::now() + LIFETIME;
        while (!stop_requested && std::chrono::steady_clock::now() < until) {
            const auto requests = server.requests();
            for (; logged < requests.size(); ++logged) {
                const auto& r = requests[logged];
                log << r.method << ' ' << r.path << ' ' << (r.range.empty() ? "-" : r.range) << '\n';
            }
            log.flush();
            if (const fs::path rate_file = work / "rate"; fs::exists(rate_file)) {
                const std::uint64_t wanted = std::strtoull(read_whole(rate_file).c_str(), nullptr, 10);
                if (wanted > 0 && wanted != current_rate) {
                    server.limit_rate(wanted);
                    current_rate = wanted;
                }
            }
            if (const std::uint64_t sent = server.body_bytes_sent(); sent != last_sent) {
                write_whole(work / "sent", std::to_string(sent) + "\n");
                last_sent = sent;
            }
            std::this_thread::sleep_for(POLL);
        }
    } catch (const std::exception& e) {
        std::cerr << "e2e_part_host: " << e.what() << '\n';
        return 3;
    }
    return 0;
}
