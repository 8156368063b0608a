#pragma once
// Rewriting one installed file from its entry's bytes alone (local header and data), taken from the
// part files on disk where they hold them and intact, else fetched from the host by byte ranges.
#include "gamedata/archive_source.h"
#include "platform/inflate.h"
#include "platform/zip_directory.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace launcher {

enum class RestoreEnd {
    Restored,
    Unusable,  // damaged in every source, or a kind of entry the decoder does not take
    Failed,    // the host could not be reached, the file could not be created: `error` is the job's text
    DiskError, // `error` is the job's text ("Disk error: ...")
};

struct RestoreOutcome {
    RestoreEnd end = RestoreEnd::Restored;
    std::string error;
};

// What restoring needs besides the entry: the archive, a decoder, a scratch file for fetched bytes
// (removed afterwards) and a progress callback told the entry's compressed bytes handled so far.
struct RestoreTools {
    ArchiveSource& archive;
    platform::EntryDecoder& decoder;
    std::filesystem::path scratch;
    std::function<void(std::uint64_t handled)> progress;
};

// Decodes the entry, checks its CRC-32 and length, and renames the result over `target` once it is
// whole and flushed to the disk; on any failure `target` is as it was.
RestoreOutcome restore_entry(const platform::DirectoryEntry& entry, const std::filesystem::path& target,
                             RestoreTools& tools);

} // namespace launcher
