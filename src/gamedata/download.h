#pragma once
// The game-data download: the three parts one after another with resume, then assembly and
// extraction.
#include "core/endpoints.h"
#include "core/job_state.h"
#include "core/jobs.h"
#include "gamedata/part_transfer.h"

#include <filesystem>

namespace launcher {

// Shown after the slash in retry messages; a part gives up at the 16th attempt in a row without data.
inline constexpr std::uint32_t MAX_RETRIES = 15;

// Body of the download thread; every outcome is left in `job` (Ready or Failed through extraction,
// Failed from its own errors, Paused when `pause_requested` was seen).
void download_game_data(const std::filesystem::path& install_root, const SharedJobState& job,
                        const Repaint& repaint, const PauseFlag& pause_requested, const Endpoints& endpoints,
                        const TransferOptions& options = {});

} // namespace launcher
