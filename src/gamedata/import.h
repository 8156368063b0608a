#pragma once
// Installing game data the user already has on disk: one archive, or its parts.
#include "core/job_context.h"

#include <filesystem>
#include <string>
#include <vector>

namespace launcher {

inline constexpr const char* IMPORT_DIALOG_TITLE = "Select ORVEL-MIXAL-game-data-v1.zip or .001 .002 .003";
inline constexpr const char* IMPORT_FILTER_NAME = "Game Data Archive";
inline const std::vector<std::string> IMPORT_EXTENSIONS = {"zip", "001", "002", "003"};
inline constexpr const char* IMPORTED_MERGED_NAME = "imported_merged.zip";

// Text after the last "." of the file name; empty for names such as ".." or ".hidden".
std::string file_extension(const std::filesystem::path& path);

// Body of the import job. One file with the extension "zip" (exactly) is extracted in place; any
// other choice is sorted by path, joined into build/downloads/imported_merged.zip, extracted and the
// joined copy deleted. The chosen files are never changed.
void import_game_data(std::vector<std::filesystem::path> chosen, const std::filesystem::path& install_root,
                      const JobContext& ctx);

} // namespace launcher
