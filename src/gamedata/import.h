#pragma once
// Installing game data the user already has on disk: one archive, or its parts.
#include "core/game_data_task.h"
#include "gamedata/options.h"

#include <filesystem>
#include <string>
#include <vector>

namespace launcher {

inline constexpr const char* IMPORT_DIALOG_TITLE = "Select ORVEL-MIXAL-game-data-v1.zip or .001 .002 .003";
inline constexpr const char* IMPORT_FILTER_NAME = "Game Data Archive";
inline const std::vector<std::string> IMPORT_EXTENSIONS = {"zip", "001", "002", "003"};

// Body of the import job. The chosen files, sorted by path (so .001, .002, .003 of one folder come in
// that order), are read back to back in place as one archive and extracted; they are never changed
// and nothing is copied.
void import_game_data(std::vector<std::filesystem::path> chosen, const std::filesystem::path& install_root,
                      const GameDataTask& ctx, const GameDataOptions& options = {});

} // namespace launcher
