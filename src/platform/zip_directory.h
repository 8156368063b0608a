#pragma once
// The one reader of a ZIP archive's central directory (ZIP64 included), wherever the archive's bytes
// come from: the end records say where the directory lies, so only those bytes are read. It gives
// the extraction a compact table (no names, about 40 bytes an entry, shared by every thread, each
// with its own PartsReader and decoder) and the repair named entries read from any source (part
// files or ranged requests). Entries' data is read straight from the archive's files at their offsets.
#include "platform/result.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace launcher::platform {

class EntryDecoder;
class InputFile;

// Files read back to back as one run of bytes, at any offset. One per thread.
class PartsReader {
  public:
    // A file that cannot be opened or is empty is left out; it fails only when none can be opened.
    static Result<PartsReader> open(const std::vector<std::filesystem::path>& paths);

    std::uint64_t size() const { return size_; }
    // Exactly out.size() bytes from `offset`. Reading past the end is an error of the archive; a
    // file that fails (or shrank since it was opened) is noted as file_error as well.
    Result<Done> read_exact(std::uint64_t offset, std::span<char> out);
    // Notes the files that hold these bytes (an entry's, so that damage found in it names them).
    void note_range(std::uint64_t offset, std::uint64_t length);
    // The files noted since the last call, by their index in the list given to open.
    std::vector<std::size_t> take_files_read();
    const std::optional<std::string>& file_error() const { return file_error_; }

    PartsReader(PartsReader&&) noexcept;
    PartsReader& operator=(PartsReader&&) noexcept;
    ~PartsReader();

  private:
    PartsReader() = default;
    struct Part;
    std::vector<Part> parts_;
    std::vector<bool> read_;
    std::uint64_t size_ = 0;
    std::optional<std::string> file_error_;
};

struct ZipEntryLocation {
    std::uint64_t header_offset = 0; // of the entry's local header
    std::uint64_t compressed = 0;
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
    std::uint16_t method = 0;
    std::uint16_t flags = 0;

    // Stored or deflated and not encrypted: what EntryDecoder reads.
    bool decodable() const { return (method == 0 || method == 8) && (flags & 1u) == 0; }
};

// The entries in directory order (the order libzip numbers them). Both readers fail on anything they
// do not understand for certain (a split archive, data before the archive, a directory that runs
// past its end, counts that disagree); the extraction then reads the archive another way.
Result<std::vector<ZipEntryLocation>> read_zip_directory(PartsReader& reader);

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

// The directory with its names, of an archive of `archive_size` bytes. The error names what was
// wrong ("no end of central directory record", ...), or is the reader's own text when a read failed.
Result<CentralDirectory> read_central_directory(std::uint64_t archive_size, const ArchiveRead& read);

// Where an entry's data begins, from its local header (the fixed 30 bytes and beyond them).
inline constexpr std::uint64_t LOCAL_HEADER_BYTES = 30;
// The offset of the data after the local header at `entry.local_header_offset`, given that header's
// first 30 bytes; nothing when they are not a local header.
std::optional<std::uint64_t> entry_data_offset(const DirectoryEntry& entry, std::string_view local_header);

// One entry at a time: its local header checked, then its bytes through the decoder, which checks
// the CRC-32 and the declared size. Small entries come in with their header in one read.
class ZipEntryStream {
  public:
    ZipEntryStream(PartsReader& reader, EntryDecoder& decoder);
    ~ZipEntryStream();
    Result<Done> open(const ZipEntryLocation& entry);
    // Up to out.size() bytes; 0 at the entry's end.
    Result<std::size_t> read(std::span<char> out);

  private:
    PartsReader& reader_;
    EntryDecoder& decoder_;
    std::unique_ptr<char[]> head_;
    std::size_t head_at_ = 0, head_end_ = 0; // unread data in head_
    std::uint64_t next_ = 0, left_ = 0;      // raw bytes beyond head_
};

} // namespace launcher::platform
