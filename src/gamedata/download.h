#pragma once
// The game-data download: the three parts one after another with resume, then extraction.
#include "core/endpoints.h"
#include "core/game_data_task.h"
#include "gamedata/options.h"

#include <filesystem>
#include <string>

namespace launcher {

// Shown after the slash in retry messages; a part gives up at the 16th attempt in a row without data.
inline constexpr std::uint32_t MAX_RETRIES = 15;

// The card's line while bytes come: "{} / {} MB  •  {:.1} MB/s", the speed "—" until measured
// (below 0) and "<0.1" rather than 0.0 while bytes arrive; " · limit N" under a speed limit.
std::string transfer_status(std::uint64_t done, std::uint64_t total, double speed_mb_s, bool arriving,
                            std::uint32_t limit_mb_s);

// Body of the download thread; every outcome is left in the job's record (Ready or Failed through
// extraction, Failed from its own errors, Paused when the pause flag was seen).
void download_game_data(const std::filesystem::path& install_root, const GameDataTask& ctx,
                        const Endpoints& endpoints, const GameDataOptions& options = {});

} // namespace launcher
