#pragma once
// Read-only ZIP archives over libzip (ZIP64 included). Entries are taken by index from the central
// directory and streamed; the reader checks each entry's CRC-32 as its last bytes are read.
//
// Opening is two steps so callers can tell "the file is not there" from "the bytes are not an
// archive": ZipByteSource::open_file fails with the system's text, ZipArchive::open with the reader's.
// The byte source is where an archive's bytes come from; today one file, later also several part
// files read back to back in place.
#include "platform/result.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

struct zip;
struct zip_file;
struct zip_source;

namespace launcher::platform {

class ZipByteSource {
  public:
    // Opens the file for reading; the error is the system's text.
    static Result<ZipByteSource> open_file(const std::filesystem::path& path);

    ZipByteSource(ZipByteSource&& other) noexcept;
    ZipByteSource& operator=(ZipByteSource&& other) noexcept;
    ZipByteSource(const ZipByteSource&) = delete;
    ZipByteSource& operator=(const ZipByteSource&) = delete;
    ~ZipByteSource();

  private:
    friend class ZipArchive;
    explicit ZipByteSource(zip_source* source) : source_(source) {}
    zip_source* source_ = nullptr;
};

// One entry being read. Not shared between threads.
class ZipEntryReader {
  public:
    // Up to out.size() decompressed bytes; 0 at the end of the entry. A CRC mismatch or damaged
    // data is an error carrying the reader's text.
    Result<std::size_t> read(std::span<char> out);

    ZipEntryReader(ZipEntryReader&& other) noexcept;
    ZipEntryReader& operator=(ZipEntryReader&& other) noexcept;
    ZipEntryReader(const ZipEntryReader&) = delete;
    ZipEntryReader& operator=(const ZipEntryReader&) = delete;
    ~ZipEntryReader();

  private:
    friend class ZipArchive;
    explicit ZipEntryReader(zip_file* file) : file_(file) {}
    zip_file* file_ = nullptr;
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
    explicit ZipArchive(zip* archive) : archive_(archive) {}
    zip* archive_ = nullptr;
};

} // namespace launcher::platform
