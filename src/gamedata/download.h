#pragma once
// The game-data download: the three parts one after another with resume, then extraction.
#include "core/endpoints.h"
#include "core/game_data_task.h"
#include "gamedata/options.h"

#include <filesystem>

namespace launcher {

// Shown after the slash in retry messages; a part gives up at the 16th attempt in a row without data.
inline constexpr std::uint32_t MAX_RETRIES = 15;

// Body of the download thread; every outcome is left in the job's record (Ready or Failed through
// extraction, Failed from its own errors, Paused when the pause flag was seen).
void download_game_data(const std::filesystem::path& install_root, const GameDataTask& ctx,
                        const Endpoints& endpoints, const GameDataOptions& options = {});

} // namespace launcher
