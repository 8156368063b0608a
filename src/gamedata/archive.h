#pragma once
// The step every game-data job ends with: extracting the game archive into the contents folder,
// read in place from the files that hold it (the parts back to back, or one archive).
#include "core/game_data_task.h"
#include "gamedata/options.h"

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
// The entry whose file says the game data is installed: it must be in the archive, and it is written
// last, only after every other entry landed whole.
inline constexpr std::string_view INSTALLED_MARKER_ENTRY =
    "contents/manifest/version_android_zip.manifestenc";

// Why one part of an entry's path (a file or folder name) is a name Windows cannot hold as it is (a
// device name such as "aux.json", one of <>:"|?* or a control character, a trailing dot or space
// that Windows drops); nothing when it can. Such an archive is refused on every platform, as are
// two entries whose paths differ only in case.
std::optional<std::string> unholdable_name_reason(std::string_view part);

// Where an entry goes below the contents folder: its stored name without every leading "contents/"
// and "/", split on "/" and "\".
struct EntryPath {
    // Nothing when that is empty or would leave the folder (a "..", a root or drive prefix such as
    // "C:/"): the entry is passed over.
    std::optional<std::filesystem::path> relative;
    // A part Windows cannot hold (a ':' makes a stream of another file there): the archive is
    // refused with this text, which names the entry, on every platform alike.
    std::optional<std::string> refusal;
};
EntryPath contents_relative_path(std::string_view stored_name);

// The game archive as the files that hold it, read back to back where they are.
struct GameArchive {
    std::vector<std::filesystem::path> files;
    std::string name; // what messages call it
};

struct ExtractionResult {
    GameDataPhase phase;              // Ready, or Failed with its text
    std::vector<std::size_t> damaged; // indices into `files` of those holding data that failed to read
};

// Extracts every entry into contents_dir(install_root), publishing progress in the job's record,
// and returns the phase it ends with without setting it. Before anything on disk changes it refuses
// an archive without INSTALLED_MARKER_ENTRY and one whose files would not fit. Each file is written
// beside its target and renamed over it only once complete and its CRC matched, so an intact file is
// never lost to a damaged entry. The installed marker is removed first and written last.
ExtractionResult extract_archive(const GameArchive& archive, const std::filesystem::path& install_root,
                                 const GameDataTask& ctx, const GameDataOptions& options);

// Leaves the phase an extraction ended with in the job's record, with `ready_status` when Ready.
void publish_extraction_end(const GameDataTask& ctx, ExtractionResult result,
                            std::string ready_status = "All game files verified!");

// Extracts and leaves the phase in the job's record.
void extract_game_archive(const GameArchive& archive, const std::filesystem::path& install_root,
                          const GameDataTask& ctx, const GameDataOptions& options);

// The three part files of build/downloads.
GameArchive downloaded_parts(const std::filesystem::path& install_root);

} // namespace launcher
