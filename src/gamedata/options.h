#pragma once
// What the game-data jobs take from outside besides their record: timings (the defaults are the
// product's, tests shrink them) and the way free disk space is learnt (tests replace it).
#include "platform/http.h"
#include "processes/web_service.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace launcher {

using FreeSpaceProbe = std::function<std::optional<std::uint64_t>(const std::filesystem::path&)>;

struct GameDataOptions {
    platform::HttpClientOptions client = game_data_client_options();
    std::chrono::milliseconds retry_pause{2000};
    std::chrono::milliseconds short_body_pause{1000}; // a body that ended early without an error
    std::chrono::milliseconds publish_interval{250};
    FreeSpaceProbe free_space; // empty: the file system's own figure
    // Runs on the job's thread just before an extraction removes the installed marker and returns
    // once the settings file no longer says installed, so a kill in between leaves nothing that
    // claims an install. Empty: nothing to record.
    std::function<void()> forget_install;
};

// "Not enough disk space: {} GB free, {} GB needed" when `needed` bytes do not fit on the file
// system of `folder`; nothing when they fit or the system will not say. GB are 2^30 bytes with one
// decimal, the free figure rounded down and the needed one up, so the two never read alike.
std::optional<std::string> disk_space_shortage(const GameDataOptions& options,
                                               const std::filesystem::path& folder, std::uint64_t needed);

} // namespace launcher
