#include "gamedata/import.h"

#include "core/config.h"
#include "gamedata/archive.h"
#include "platform/files.h"

#include <algorithm>
#include <system_error>

namespace launcher {

namespace fs = std::filesystem;

std::string file_extension(const fs::path& path) {
    const std::string name = platform::path_to_utf8(path.filename());
    if (name == "..") return {};
    auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return {};
    return name.substr(dot + 1);
}

void import_game_data(std::vector<fs::path> chosen, const fs::path& install_root, const JobContext& ctx) {
    ctx.publish([](JobState& s) {
        s.phase = JobPhase::extracting();
        s.status = "Importing local game data...";
    });

    if (chosen.size() == 1 && file_extension(chosen.front()) == "zip") {
        extract_game_archive(chosen.front(), install_root, ctx);
        return;
    }

    // fs::path compares component by component, so parts of one folder come as .001, .002, .003.
    std::stable_sort(chosen.begin(), chosen.end());
    const fs::path downloads = downloads_dir(install_root);
    std::error_code ec;
    fs::create_directories(downloads, ec);
    const fs::path merged = downloads / IMPORTED_MERGED_NAME;
    assemble_parts(chosen, merged);
    extract_game_archive(merged, install_root, ctx);
    fs::remove(merged, ec);
}

} // namespace launcher
