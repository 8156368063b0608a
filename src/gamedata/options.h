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

// How an install puts its files on the disk before the installed marker: each file flushed as it
// is closed, on its own thread, or the whole file system flushed once where the system can (Linux;
// elsewhere files are flushed one by one). Once is about twice as fast on ext4 (the install bench).
enum class InstallFlush { PerFile, FileSystem };

struct GameDataOptions {
    platform::HttpClientOptions client = game_data_client_options();
    std::chrono::milliseconds retry_pause{2000};
    std::chrono::milliseconds short_body_pause{1000}; // a body that ended early without an error
    std::chrono::milliseconds publish_interval{250};
    FreeSpaceProbe free_space; // empty: the file system's own figure
    InstallFlush install_flush = InstallFlush::FileSystem;
    // Off: a download deletes its part files once the install from them verified clean.
    bool keep_downloaded_parts = true;
};

// "4.2 GB" (2^30 bytes, one decimal, rounded down) from 1 GB on, "312 MB" (2^20 bytes) below.
std::string size_text(std::uint64_t bytes);

// "Not enough disk space: {} GB free, {} GB needed" when `needed` bytes do not fit on the file
// system of `folder`; nothing when they fit or the system will not say. GB are 2^30 bytes with one
// decimal, the free figure rounded down and the needed one up, so the two never read alike.
std::optional<std::string> disk_space_shortage(const GameDataOptions& options,
                                               const std::filesystem::path& folder, std::uint64_t needed);

} // namespace launcher
