#pragma once
// What the game-data jobs take from outside besides their record: timings (the defaults are the
// product's, tests shrink them), the speed limit, and the way free disk space, time and chance are
// learnt (tests replace them).
#include "gamedata/game_data_requests.h"
#include "platform/http.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace launcher {

using FreeSpaceProbe = std::function<std::optional<std::uint64_t>(const std::filesystem::path&)>;

// The transfers' speed limit in MB/s (2^20 bytes), 0 for none. The window changes it while a job
// runs; the job reads it at every chunk.
using SpeedLimit = std::shared_ptr<std::atomic<std::uint32_t>>;
inline SpeedLimit make_speed_limit(std::uint32_t mb_s = 0) {
    return std::make_shared<std::atomic<std::uint32_t>>(mb_s);
}

using SteadyTime = std::chrono::steady_clock::time_point;
// Waits `span`, returning early once `stop` turns true.
using Waiter = std::function<void(std::chrono::milliseconds span, const std::function<bool()>& stop)>;

// How an install puts its files on the disk before the installed marker: each file flushed as it
// is closed, on its own thread, or the whole file system flushed once where the system can (Linux;
// elsewhere files are flushed one by one). Once is about twice as fast on ext4 (the install bench).
enum class InstallFlush { PerFile, FileSystem };

struct GameDataOptions {
    platform::HttpClientOptions client = game_data_client_options();
    // A retry waits a random span up to min(retry_cap, base * 2^n) for the n-th retry in a row. A 4 s
    // base keeps a lone hiccup's wait at 2 s on average; bench/retry_stampede.cpp shows the spread.
    std::chrono::milliseconds retry_pause{4000};      // the base after a failed request or a broken body
    std::chrono::milliseconds short_body_pause{1000}; // the base after a body that ended early
    std::chrono::milliseconds retry_cap{60000};
    std::chrono::milliseconds publish_interval{250};
    // How long a repair's "All game files verified!" stays on the card before START GAME returns.
    std::chrono::milliseconds verified_note_time{3000};
    SpeedLimit speed_limit; // empty: no limit
    // The parts as byte ranges on a pool of connections (gamedata/range_fetch.h). Off: one
    // connection, one part after another, as a host without ranges is fetched.
    bool ranged = true;
    FreeSpaceProbe free_space; // empty: the file system's own figure
    // Time and chance for the retry waits and the speed limit; empty: the steady clock, real
    // sleeps polled every 50 ms, and a random engine.
    std::function<SteadyTime()> now;
    Waiter wait;
    std::function<double()> jitter; // uniform in [0, 1]
    InstallFlush install_flush = InstallFlush::FileSystem;
    // Off: a download deletes its part files once the install from them verified clean.
    bool keep_downloaded_parts = true;
    // Runs on the job's thread just before an extraction or a repair removes the installed marker
    // and returns once the settings file no longer says installed, so a kill in between leaves
    // nothing that claims an install. Empty: nothing to record.
    std::function<void()> forget_install;
};

// "4.2 GB" (2^30 bytes, one decimal, rounded down) from 1 GB on, "312 MB" (2^20 bytes) below.
std::string size_text(std::uint64_t bytes);

inline constexpr std::string_view READ_ONLY_GAME_FOLDER = "The game folder is read-only";

// READ_ONLY_GAME_FOLDER when nothing can be created in `folder` (or, while it does not exist, in its
// nearest existing parent) because it or its file system is read-only; nothing otherwise.
std::optional<std::string> read_only_game_folder(const std::filesystem::path& folder);

// "Not enough disk space: {} GB free, {} GB needed" when `needed` bytes do not fit on the file
// system of `folder`; nothing when they fit or the system will not say. GB are 2^30 bytes with one
// decimal, the free figure rounded down and the needed one up, so the two never read alike.
std::optional<std::string> disk_space_shortage(const GameDataOptions& options,
                                               const std::filesystem::path& folder, std::uint64_t needed);

} // namespace launcher
