#pragma once
// Builds real ZIP archives for tests with libzip, so the reader meets what a real tool writes.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace launcher::testing {

struct ZipEntrySpec {
    std::string name; // stored name; ending in "/" makes a folder entry
    std::string data;
    bool deflate = false;
    bool bzip2 = false; // a method the launcher leaves to libzip
};

// Writes `entries` in order into a new archive at `path` (replacing an old file). Throws on failure.
void write_zip(const std::filesystem::path& path, const std::vector<ZipEntrySpec>& entries);

// Deterministic bytes that do not compress to nothing (xorshift stream from `seed`).
std::string pseudo_random_bytes(std::size_t size, std::uint32_t seed);

// Flips one byte of the file at the first occurrence of `needle`, offset by `offset`. Throws when
// the needle is not there.
void flip_byte_after(const std::filesystem::path& path, const std::string& needle, std::size_t offset = 0);

// Rewrites the uncompressed size the archive states for `entry_name` (its local header and its
// central-directory record) without touching the data: an entry that lies about its size. Only for
// archives without ZIP64 records. Throws when the entry is not there.
void set_declared_size(const std::filesystem::path& path, const std::string& entry_name, std::uint32_t size);

// Offsets of every local file header ("PK\3\4") in the file, in order.
std::vector<std::size_t> local_header_offsets(const std::filesystem::path& path);

// Digest of a file's bytes (FNV-1a 64): enough to tell two test files apart.
std::uint64_t file_digest(const std::filesystem::path& path);
std::uint64_t bytes_digest(const std::string& data);

} // namespace launcher::testing
