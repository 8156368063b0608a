#pragma once
// Integrity check and repair: compares the part files with the host's sizes, fetches again what is
// missing or wrong, then extracts the whole archive over the installed data.
#include "core/endpoints.h"
#include "core/job_state.h"
#include "core/jobs.h"
#include "gamedata/part_transfer.h"

#include <filesystem>

namespace launcher {

// The 11th failed attempt on one part ends the repair.
inline constexpr std::uint32_t REPAIR_ATTEMPT_LIMIT = 11;

// Body of the repair thread; leaves Ready or Failed in `job`. It cannot be paused.
void repair_game_data(const std::filesystem::path& install_root, const SharedJobState& job,
                      const Repaint& repaint, const Endpoints& endpoints,
                      const TransferOptions& options = {});

} // namespace launcher
