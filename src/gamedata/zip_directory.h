#pragma once
// The game archive's central directory read from its raw bytes, wherever they come from (the part
// files on disk or ranged requests to the host): the end record at the archive's end (ZIP64
// included) says where the directory lies, so only those bytes are read.
#include "platform/result.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace launcher {

struct DirectoryEntry {
    std::string name; // UTF-8 (names without the UTF-8 flag that are not UTF-8 read as CP437)
    std::uint16_t flags = 0;
    std::uint16_t method = 0; // 0 stored, 8 deflated
    std::uint32_t crc = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t size = 0;
    std::uint64_t local_header_offset = 0;
    std::uint16_t name_length = 0;  // as stored
    std::uint16_t extra_length = 0; // of the directory record; the local header's is usually alike

    bool folder() const { return !name.empty() && (name.back() == '/' || name.back() == '\\'); }
};

struct CentralDirectory {
    std::vector<DirectoryEntry> entries; // in directory order
    std::uint64_t offset = 0;            // where the directory starts in the archive
    std::uint64_t size = 0;
};

// Exactly `length` bytes of the archive from `offset`, or the reason they could not be had.
using ArchiveRead = std::function<Result<std::string>(std::uint64_t offset, std::uint64_t length)>;

// The directory of an archive of `archive_size` bytes. The error names what was wrong ("no end of
// central directory record", ...), or is the reader's own text when a read failed.
Result<CentralDirectory> read_central_directory(std::uint64_t archive_size, const ArchiveRead& read);

// Where an entry's data begins, from its local header (the fixed 30 bytes and beyond them).
inline constexpr std::uint64_t LOCAL_HEADER_BYTES = 30;
// The offset of the data after the local header at `entry.local_header_offset`, given that header's
// first 30 bytes; nothing when they are not a local header.
std::optional<std::uint64_t> entry_data_offset(const DirectoryEntry& entry, std::string_view local_header);

} // namespace launcher
