/*
 * Sorts the chosen files, presents them as one GameArchive named after the first, and leaves the
 * installing to extract_game_archive.
 */
#include "gamedata/import.h"

#include "gamedata/archive.h"
#include "platform/files.h"

#include <algorithm>

namespace launcher {

namespace fs = std::filesystem;

void import_game_data(std::vector<fs::path> chosen, const fs::path& install_root, const GameDataTask& ctx,
                      const GameDataOptions& options) {
    ctx.publish([](GameDataState& s) {
        s.phase = GameDataPhase::extracting();
        s.progress = 0.0f;
        s.status = "Importing local game data...";
    });
    // fs::path compares component by component, so parts of one folder come as .001, .002, .003.
    std::stable_sort(chosen.begin(), chosen.end());
    // front() needs an element, so an empty choice gets an empty name and still goes on to the
    // extraction.
    GameArchive archive{chosen,
                        chosen.empty() ? std::string() : platform::path_to_utf8(chosen.front().filename())};
    extract_game_archive(archive, install_root, ctx, options);
}

} // namespace launcher
