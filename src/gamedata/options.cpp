/*
 * Checks the game folder and the free space before a job writes, and turns byte counts into text.
 * Each check returns the message to show, or nothing when the job may go on.
 */
#include "gamedata/options.h"

#include "platform/files.h"

#include <fmt/format.h>

namespace launcher {

std::optional<std::string> read_only_game_folder(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::path at = folder;
    // Climbs to the nearest folder that exists. A bare root is its own parent, so
    // has_relative_path ends the loop there.
    while (!at.empty() && !std::filesystem::exists(at, ec) && at.has_relative_path())
        at = at.parent_path();
    if (platform::probe_file_creation(at / ".orvel-write-probe") != platform::Creation::ReadOnly)
        return std::nullopt;
    return std::string(READ_ONLY_GAME_FOLDER);
}

namespace {

constexpr std::uint64_t GB_MASK = (std::uint64_t{1} << 30) - 1;

std::uint64_t tenths_down(std::uint64_t bytes) {
    // Whole GB and remainder are scaled apart, so a large count does not overflow: 1.5 GB gives 10
    // + 5 = 15 tenths.
    return (bytes >> 30) * 10 + (((bytes & GB_MASK) * 10) >> 30);
}

} // namespace

std::string size_text(std::uint64_t bytes) {
    if (bytes < (std::uint64_t{1} << 30)) return fmt::format("{} MB", bytes >> 20);
    const std::uint64_t tenths = tenths_down(bytes);
    return fmt::format("{}.{} GB", tenths / 10, tenths % 10);
}

std::optional<std::string> disk_space_shortage(const GameDataOptions& options,
                                               const std::filesystem::path& folder, std::uint64_t needed) {
    const auto free = options.free_space ? options.free_space(folder) : platform::free_disk_space(folder);
    // When the free space cannot be found out, the job goes on.
    if (!free || *free >= needed) return std::nullopt;
    auto tenths_up = [&](std::uint64_t bytes) {
        // Needed space rounds up and free space down, so the message never shows two equal
        // figures: 4.21 free and 4.29 needed read as 4.2 and 4.3.
        return tenths_down(bytes) + ((((bytes & GB_MASK) * 10) & GB_MASK) != 0 ? 1 : 0);
    };
    const std::uint64_t free_tenths = tenths_down(*free);
    const std::uint64_t needed_tenths = tenths_up(needed);
    return fmt::format("Not enough disk space: {}.{} GB free, {}.{} GB needed", free_tenths / 10,
                       free_tenths % 10, needed_tenths / 10, needed_tenths % 10);
}

} // namespace launcher
