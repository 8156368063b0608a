#pragma once
// Which bytes of a downloaded part are on disk: a small range map beside each part file. The part
// is written at any offset by several connections, so its length no longer says what it holds; the
// map does. It is replaced atomically, and only after the data it names has been flushed, so a kill
// or a power cut leaves a map that never claims a byte the disk does not hold.
#include "platform/result.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace launcher {

// Bytes [first, end) of a part.
struct ByteRange {
    std::uint64_t first = 0;
    std::uint64_t end = 0;

    std::uint64_t size() const { return end - first; }
    bool operator==(const ByteRange&) const = default;
};

struct PartRanges {
    std::uint64_t size = 0;         // the host's size of the part; 0: unknown
    std::vector<ByteRange> written; // sorted, disjoint, never touching

    bool operator==(const PartRanges&) const = default;
};

// Adds a range, merging it with its neighbours.
void add_range(std::vector<ByteRange>& ranges, ByteRange range);
std::uint64_t written_bytes(const PartRanges& ranges);
// Every byte of [0, size) written (and the size known).
bool part_complete(const PartRanges& ranges);
// The written bytes from 0 without a gap.
std::uint64_t written_prefix(const PartRanges& ranges);

std::filesystem::path part_ranges_path(const std::filesystem::path& part_file);

// The map as text: "orvel-part-ranges 1", "size N", then one "FIRST END" line per written range.
std::string part_ranges_text(const PartRanges& ranges);
// Nothing for a text that is not such a map (unsorted, overlapping or past the size included).
std::optional<PartRanges> parse_part_ranges(const std::string& text);

// Replaces the map beside the part. The caller flushes the part's data first.
Result<Done> write_part_ranges(const std::filesystem::path& part_file, const PartRanges& ranges);

// What a part holds on disk: its map, cut to the file's length; without a map the file as one
// range from 0 (what older launchers wrote, appending), size unknown. A map that cannot be read
// claims nothing: the bytes are fetched again rather than trusted.
PartRanges part_on_disk(const std::filesystem::path& part_file);

} // namespace launcher
