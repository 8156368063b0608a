#pragma once
// Integrity check and repair: compares the part files with the host's sizes, fetches again what is
// missing or wrong, then extracts the whole archive over the installed data.
#include "core/endpoints.h"
#include "core/job_context.h"
#include "gamedata/options.h"

#include <filesystem>

namespace launcher {

// The 11th failed attempt on one part ends the repair.
inline constexpr std::uint32_t REPAIR_ATTEMPT_LIMIT = 11;

// Body of the repair thread; leaves Ready or Failed in the job's record. It cannot be paused: the
// context's pause flag is not consulted.
void repair_game_data(const std::filesystem::path& install_root, const JobContext& ctx,
                      const Endpoints& endpoints, const GameDataOptions& options = {});

} // namespace launcher
