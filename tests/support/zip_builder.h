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
};

// Writes `entries` in order into a new archive at `path` (replacing an old file). Throws on failure.
void write_zip(const std::filesystem::path& path, const std::vector<ZipEntrySpec>& entries);

// Deterministic bytes that do not compress to nothing (xorshift stream from `seed`).
std::string pseudo_random_bytes(std::size_t size, std::uint32_t seed);

// Flips one byte of the file at the first occurrence of `needle`, offset by `offset`. Throws when
// the needle is not there.
void flip_byte_after(const std::filesystem::path& path, const std::string& needle, std::size_t offset = 0);

// Digest of a file's bytes (FNV-1a 64): enough to tell two test files apart.
std::uint64_t file_digest(const std::filesystem::path& path);
std::uint64_t bytes_digest(const std::string& data);

} // namespace launcher::testing
