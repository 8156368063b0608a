#pragma once
// Integrity check and repair: reads the archive's directory (from the part files where they are on
// disk whole, else by byte ranges from the host), checks every installed file's length and CRC-32
// against it, and rewrites only the files that are missing or damaged from their entries' bytes.
// The installed marker is taken away while files change and put back last.
#include "core/endpoints.h"
#include "core/game_data_task.h"
#include "gamedata/options.h"

#include <filesystem>

namespace launcher {

// The 11th failed attempt on one part ends the repair.
inline constexpr std::uint32_t REPAIR_ATTEMPT_LIMIT = 11;

// Body of the repair thread; leaves Ready or Failed in the job's record. The context's pause flag
// stops it: before any file changed, and while the installed marker was intact, the record goes
// back to what it was (the files mended so far stay mended); otherwise it fails saying how many
// files were repaired. A later repair checks again and goes on from there.
void repair_game_data(const std::filesystem::path& install_root, const GameDataTask& ctx,
                      const Endpoints& endpoints, const GameDataOptions& options = {});

} // namespace launcher
