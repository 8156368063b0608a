#pragma once
// Read-only ZIP archives over libzip (ZIP64 included). Entries are taken by index from the central
// directory and streamed: libzip hands over a stored or deflated entry's raw bytes and the entry
// decoder (platform/inflate.h) inflates them, checking the CRC-32 as the last bytes are read and
// stopping an entry the moment it yields more than its declared size.
//
// Opening is two steps so callers can tell "the file is not there" from "the bytes are not an
// archive": ZipByteSource::open_file fails with the system's text, ZipArchive::open with the reader's.
// The byte source may be several files read back to back in place (an archive cut into parts), so
// no joined copy is ever written; its read log tells which of them a failed read came from.
#include "platform/result.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct zip;
struct zip_file;
struct zip_source;

namespace launcher::platform {

class EntryDecoder;
struct DecoderPool;

// Which files of a byte source the reader has read from, by their index in the list the source was
// opened with, and the first error a file gave while being read.
class ZipReadLog {
  public:
    explicit ZipReadLog(std::size_t files) : read_(files, false) {}
    // The files read since the last call, in index order; the log starts afresh.
    std::vector<std::size_t> take_files_read();
    const std::optional<std::string>& file_error() const { return file_error_; }

    void note_read(std::size_t file) { read_[file] = true; }
    void note_error(std::string text) {
        if (!file_error_) file_error_ = std::move(text);
    }

  private:
    std::vector<bool> read_;
    std::optional<std::string> file_error_;
};

class ZipByteSource {
  public:
    // Opens the file for reading; the error is the system's text.
    static Result<ZipByteSource> open_file(const std::filesystem::path& path);
    // The files back to back as one archive, each read in place. A file that cannot be opened is
    // left out; only when none can be opened does it fail, with the first one's text.
    static Result<ZipByteSource> open_parts(const std::vector<std::filesystem::path>& paths);

    // Shared with the archive the source is handed to.
    std::shared_ptr<ZipReadLog> read_log() const { return log_; }

    ZipByteSource(ZipByteSource&& other) noexcept;
    ZipByteSource& operator=(ZipByteSource&& other) noexcept;
    ZipByteSource(const ZipByteSource&) = delete;
    ZipByteSource& operator=(const ZipByteSource&) = delete;
    ~ZipByteSource();

  private:
    friend class ZipArchive;
    ZipByteSource(zip_source* source, std::shared_ptr<ZipReadLog> log)
        : source_(source), log_(std::move(log)) {}
    zip_source* source_ = nullptr;
    std::shared_ptr<ZipReadLog> log_;
};

// One entry being read. Not shared between threads.
class ZipEntryReader {
  public:
    // Up to out.size() decompressed bytes; 0 at the end of the entry. A CRC mismatch, damaged data
    // or more bytes than the entry declares is an error carrying the reader's text.
    Result<std::size_t> read(std::span<char> out);

    ZipEntryReader(ZipEntryReader&& other) noexcept;
    ZipEntryReader& operator=(ZipEntryReader&& other) noexcept;
    ZipEntryReader(const ZipEntryReader&) = delete;
    ZipEntryReader& operator=(const ZipEntryReader&) = delete;
    ~ZipEntryReader();

  private:
    friend class ZipArchive;
    ZipEntryReader(zip_file* file, std::uint64_t declared);
    zip_file* file_ = nullptr;
    std::uint64_t left_ = 0; // bytes the entry may still yield
    // Set when file_ yields the entry's raw bytes for the decoder; it goes back to the pool after.
    std::unique_ptr<EntryDecoder> decoder_;
    std::shared_ptr<DecoderPool> pool_;
};

class ZipArchive {
  public:
    // Reads the central directory from the source, which the archive then owns. The error is the
    // reader's text ("Not a zip archive", ...).
    static Result<ZipArchive> open(ZipByteSource source);
    // Both steps for callers that do not need to tell the failures apart.
    static Result<ZipArchive> open_file(const std::filesystem::path& path);

    std::uint64_t entry_count() const;
    // The stored name (UTF-8; names without the UTF-8 flag are read as CP437); nothing if unreadable.
    std::optional<std::string> entry_name(std::uint64_t index) const;
    // Uncompressed size as the central directory states it.
    Result<std::uint64_t> entry_size(std::uint64_t index) const;
    // Index of the entry stored under exactly this name.
    Result<std::uint64_t> find_entry(const std::string& name) const;
    Result<ZipEntryReader> open_entry(std::uint64_t index);

    ZipArchive(ZipArchive&& other) noexcept;
    ZipArchive& operator=(ZipArchive&& other) noexcept;
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;
    ~ZipArchive();

  private:
    explicit ZipArchive(zip* archive);
    zip* archive_ = nullptr;
    std::shared_ptr<DecoderPool> decoders_; // kept from entry to entry: each holds buffers and tables
};

} // namespace launcher::platform
