#pragma once
// An install root and a download host serving a real game archive cut into the three parts.
#include "core/endpoints.h"
#include "core/game_data_state.h"
#include "core/game_data_task.h"
#include "core/jobs.h"
#include "gamedata/options.h"
#include "support/fake_part_server.h"
#include "support/state_recorder.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"

#include <array>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace launcher::testing {

struct GameDataHost {
    TempDir root;
    FakePartServer server;
    std::string archive;              // the whole archive
    std::array<std::string, 3> parts; // what the host serves
    std::string payload;              // contents/data.bin inside it
    Endpoints endpoints;
    GameDataOptions options;

    // `payload_bytes` of incompressible data, so each part is about a third of that.
    explicit GameDataHost(std::size_t payload_bytes = 900 * 1024);
    // These entries (the installed marker among them), the archive cut in three at `cuts` (thirds
    // when empty).
    GameDataHost(const std::vector<ZipEntrySpec>& entries, std::vector<std::size_t> cuts = {});

    std::string part_path_on_host(std::size_t i) const; // "/data/android/v1/<name>"
    std::filesystem::path part_file(std::size_t i) const;
    bool parts_match_host() const; // digests of the three files equal what is served
    bool installed() const;        // the marker and data.bin as in the archive
    // Every entry's file as in the archive, the marker included (for hosts built from entries).
    bool installed_as(const std::vector<ZipEntrySpec>& entries) const;
};

// Every state a game-data job published, with questions about its status texts.
struct JobRecorder : StateRecorder<GameDataState> {
    SharedGameDataState& job = record;

    // The context a job is handed: this record, this recorder's repaint, and `pause` when given.
    GameDataTask context(StopFlag pause = {}) { return GameDataTask{record, repaint(), std::move(pause)}; }

    std::vector<std::string> statuses() const;
    bool saw_status(const std::string& text) const;
    bool saw_status_starting(const std::string& prefix) const;
};

} // namespace launcher::testing

namespace launcher::testing {
// Polls `condition` until it holds or `limit` passes; whether it held.
bool eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = std::chrono::seconds(30));

inline std::uint64_t file_length_or_zero_for_test(const std::filesystem::path& p) {
    std::error_code ec;
    auto n = std::filesystem::file_size(p, ec);
    return ec ? 0 : n;
}
} // namespace launcher::testing
