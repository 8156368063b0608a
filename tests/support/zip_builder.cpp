/*
 * Writes ZIP archives with libzip and then, on request, alters the finished files byte by byte so
 * that readers can be tested against damaged or untruthful ones. The altering helpers load the
 * whole file, change it in memory and write it back, checking that the target was found before
 * anything is written. Generated data and digests are deterministic, so tests can build and
 * compare content without stored fixtures.
 */
#include "support/zip_builder.h"

#include "platform/files.h"
#include "support/temp_dir.h"

#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace launcher::testing {

void write_zip(const std::filesystem::path& path, const std::vector<ZipEntrySpec>& entries) {
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    int err = 0;
    // libzip takes the name as UTF-8 on Windows too.
    zip_t* za = zip_open(platform::path_to_utf8(path).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za) throw std::runtime_error("zip_open failed for " + path.string());
    for (const auto& e : entries) {
        zip_int64_t index;
        // zip_dir_add appends the slash itself, so "docs/" is passed as "docs". A name ending in a
        // slash that carries data goes through the file branch instead.
        if (!e.name.empty() && e.name.back() == '/' && e.data.empty()) {
            index = zip_dir_add(za, e.name.substr(0, e.name.size() - 1).c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            // The source must outlive zip_close: libzip reads it then. Keep a copy owned by libzip
            // (which frees none of an empty one: that gets no copy).
            void* copy = e.data.empty() ? nullptr : std::malloc(e.data.size());
            if (copy) std::memcpy(copy, e.data.data(), e.data.size());
            zip_source_t* src = zip_source_buffer(za, copy, e.data.size(), copy ? 1 : 0);
            index = zip_file_add(za, e.name.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
            // libzip takes over the source only when the add succeeds; after a failure it still
            // belongs to the caller.
            if (index < 0) zip_source_free(src);
        }
        if (index < 0) {
            zip_discard(za);
            throw std::runtime_error("cannot add " + e.name);
        }
        // bzip2 wins when both flags are set. The last argument is the compression level: 1 is the
        // fastest, and 0 leaves the default for stored entries.
        zip_set_file_compression(za, static_cast<zip_uint64_t>(index),
                                 e.bzip2     ? ZIP_CM_BZIP2
                                 : e.deflate ? ZIP_CM_DEFLATE
                                             : ZIP_CM_STORE,
                                 e.deflate || e.bzip2 ? 1 : 0);
    }
    // The archive is really written here. When that fails the handle stays open, and its error
    // text is copied before zip_discard frees it.
    if (zip_close(za) != 0) {
        std::string text = zip_strerror(za);
        zip_discard(za);
        throw std::runtime_error("zip_close failed: " + text);
    }
}

std::string pseudo_random_bytes(std::size_t size, std::uint32_t seed) {
    std::string out(size, '\0');
    // A xorshift state of zero would stay zero for ever, so a zero seed is swapped for a fixed
    // non-zero one.
    std::uint32_t x = seed ? seed : 0x9e3779b9u;
    for (auto& c : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x & 0xff);
    }
    return out;
}

void flip_byte_after(const std::filesystem::path& path, const std::string& needle, std::size_t offset) {
    std::string data = read_file(path);
    auto at = data.find(needle);
    if (at == std::string::npos || at + offset >= data.size()) throw std::runtime_error("needle not found");
    // XOR with a non-zero mask changes the byte whatever it held; 0x00 becomes 0x5a, for example.
    data[at + offset] = static_cast<char>(data[at + offset] ^ 0x5a);
    write_file(path, data);
}

namespace {

void put_u32(std::string& data, std::size_t at, std::uint32_t value) {
    // ZIP numbers are little-endian: 300 (0x12c) is stored as 2c 01 00 00.
    for (int i = 0; i < 4; ++i)
        data[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

std::uint16_t get_u16(const std::string& data, std::size_t at) {
    // Going through unsigned char stops bytes of 0x80 and above from being sign-extended and
    // spoiling the other half.
    return static_cast<std::uint16_t>(static_cast<unsigned char>(data[at]) |
                                      (static_cast<unsigned char>(data[at + 1]) << 8));
}

} // namespace

void set_declared_size(const std::filesystem::path& path, const std::string& entry_name, std::uint32_t size) {
    std::string data = read_file(path);
    bool local = false, central = false;
    // 46 bytes is the fixed part of a central-directory record, the longer of the two headers, so
    // the fixed fields read below stay inside the data.
    for (std::size_t at = data.find("PK"); at != std::string::npos && at + 46 <= data.size();
         at = data.find("PK", at + 1)) {
        if (data.compare(at, 4, std::string("PK\x03\x04", 4)) == 0 &&
            data.compare(at + 30, get_u16(data, at + 26), entry_name) == 0 &&
            get_u16(data, at + 26) == entry_name.size()) {
            // A local header has its name length at offset 26, its name at 30 and the uncompressed
            // size at 22; a central record has them at 28, 46 and 24.
            put_u32(data, at + 22, size);
            local = true;
        } else if (data.compare(at, 4, std::string("PK\x01\x02", 4)) == 0 &&
                   get_u16(data, at + 28) == entry_name.size() &&
                   data.compare(at + 46, entry_name.size(), entry_name) == 0) {
            put_u32(data, at + 24, size);
            central = true;
        }
    }
    // Both places must have been patched, otherwise the file on disk is left as it was.
    if (!local || !central) throw std::runtime_error("no entry " + entry_name);
    write_file(path, data);
}

std::vector<std::size_t> local_header_offsets(const std::filesystem::path& path) {
    const std::string data = read_file(path);
    std::vector<std::size_t> out;
    for (std::size_t at = data.find(std::string("PK\x03\x04", 4)); at != std::string::npos;
         at = data.find(std::string("PK\x03\x04", 4), at + 1))
        out.push_back(at);
    return out;
}

std::uint64_t bytes_digest(const std::string& data) {
    std::uint64_t h = 1469598103934665603ULL;
    // Iterating as unsigned char keeps high bytes from being sign-extended into the upper bits of
    // the hash. Empty data returns the starting value.
    for (unsigned char c : data) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    return h;
}

std::uint64_t file_digest(const std::filesystem::path& path) {
    return bytes_digest(read_file(path));
}

} // namespace launcher::testing
