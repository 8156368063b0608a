#pragma once
// The two steps every game-data job ends with: joining part files into one archive, and extracting
// the archive into the contents folder.
#include "core/job_context.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace launcher {

// One progress step per this many entries, and one at the last.
inline constexpr std::uint64_t EXTRACT_PROGRESS_EVERY = 250;
// A repair keeps 0.68..1.0 of its bar for extraction.
inline constexpr float REPAIR_EXTRACT_START = 0.68f;
inline constexpr float REPAIR_EXTRACT_SPAN = 0.32f;

// Joins `parts` byte for byte, in order, into `merged` (truncating an older file). A part that cannot
// be opened is skipped; if `merged` cannot be created nothing is joined. Errors are not reported:
// extraction of the result is what tells a damaged archive.
void assemble_parts(const std::vector<std::filesystem::path>& parts, const std::filesystem::path& merged);

// Where an entry goes below the contents folder: its stored name without every leading "contents/"
// and "/", split on "/" and "\". Nothing when that is empty or would leave the folder (a "..", a drive
// or root prefix).
std::optional<std::filesystem::path> contents_relative_path(std::string_view stored_name);

// Extracts every entry of the archive into contents_dir(install_root), publishing progress in `job`.
// Ends with phase Ready ("All game files verified!") after a clean pass, or Failed when the archive
// cannot be opened or read, or when any entry could not be written whole.
void extract_game_archive(const std::filesystem::path& archive, const std::filesystem::path& install_root,
                          const JobContext& ctx);

// The end of a download or repair: joins the three part files of build/downloads into the merged
// archive, extracts it and deletes the merged copy (the parts stay).
void install_downloaded_parts(const std::filesystem::path& install_root, const JobContext& ctx);

} // namespace launcher
