#pragma once
// A ZIP archive's central directory (ZIP64 included) read once into a compact table, and entries'
// data read straight from the archive's files at their offsets. Several threads can extract from one
// table, each with its own PartsReader and decoder: nothing is shared but the table, which nobody
// changes. Only what extraction needs is kept per entry (no names), so the table costs about 40
// bytes an entry however many threads read it.
#include "platform/result.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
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

// The entries in directory order (the order libzip numbers them). Fails on anything it does not
// understand for certain (a split archive, a directory that runs past its end, counts that
// disagree); the caller then reads the archive another way.
Result<std::vector<ZipEntryLocation>> read_zip_directory(PartsReader& reader);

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
