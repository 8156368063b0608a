#pragma once
// The launcher's own install of the parts into an install root, for benches that start from an
// installed game (untimed).
#include "core/game_data_files.h"
#include "gamedata/archive.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace launcher::bench {

inline bool install_once(const std::vector<std::filesystem::path>& parts, const std::filesystem::path& root) {
    SharedGameDataState job;
    job.lock()->phase = GameDataPhase::extracting();
    extract_game_archive(GameArchive{parts, std::string(GAME_ARCHIVE_NAME)}, root, GameDataTask{job, {}, {}},
                         {});
    const GameDataState end = job.snapshot();
    if (!end.phase.is(GameDataPhaseKind::Ready))
        std::fprintf(stderr, "install failed: %s\n", end.phase.failure.c_str());
    return end.phase.is(GameDataPhaseKind::Ready);
}

} // namespace launcher::bench
