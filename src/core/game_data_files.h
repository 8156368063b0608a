#pragma once
// Names and sizes of the game-data files under build/downloads.
#include <array>
#include <cstdint>
#include <string_view>

namespace launcher {

inline constexpr std::array<std::string_view, 3> PART_NAMES = {
    "ORVEL-MIXAL-game-data-v1.zip.001",
    "ORVEL-MIXAL-game-data-v1.zip.002",
    "ORVEL-MIXAL-game-data-v1.zip.003",
};
// The whole archive the parts are cut from; it is never written, the parts are read in place.
inline constexpr std::string_view GAME_ARCHIVE_NAME = "ORVEL-MIXAL-game-data-v1.zip";
// An extracted file is written under its name plus this, then renamed over it once whole.
inline constexpr std::string_view PARTIAL_FILE_SUFFIX = ".partial";
// What each part is taken to weigh whenever the host does not say.
inline constexpr std::array<std::uint64_t, 3> DEFAULT_PART_SIZES = {1600000000ULL, 1600000000ULL,
                                                                    1348400000ULL};

} // namespace launcher
