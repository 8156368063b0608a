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
    SharedJobState job;
    job.lock()->phase = JobPhase::extracting();
    extract_game_archive(GameArchive{parts, std::string(GAME_ARCHIVE_NAME)}, root, JobContext{job, {}, {}},
                         {});
    const JobState end = job.snapshot();
    if (!end.phase.is(JobPhaseKind::Ready))
        std::fprintf(stderr, "install failed: %s\n", end.phase.failure.c_str());
    return end.phase.is(JobPhaseKind::Ready);
}

} // namespace launcher::bench
