/*
 * Keeps the list of written byte ranges of a part, in memory and as a text file beside it.
 * add_range keeps the list sorted and merged, and the completeness and prefix checks rely on that.
 * Reading back goes through the strict parser and is then cut to the part file's real length.
 */
#include "core/part_ranges.h"

#include "platform/files.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <sstream>

namespace launcher {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view MAGIC = "orvel-part-ranges 1";

std::optional<std::uint64_t> number(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that is no digit, so the end check is what refuses
    // "12x"; a value too large for 64 bits comes back as an error.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

} // namespace

void add_range(std::vector<ByteRange>& ranges, ByteRange range) {
    if (range.end <= range.first) return;
    // Finds the first range that ends at or after the new start. Adding [10, 25) to [0, 10) [20,
    // 30) [40, 50) starts at [0, 10), which only touches it, folds in [20, 30) and leaves [0, 30)
    // [40, 50).
    auto it = std::lower_bound(ranges.begin(), ranges.end(), range,
                               [](const ByteRange& a, const ByteRange& b) { return a.end < b.first; });
    // Every range from `it` that touches or overlaps the new one is folded into it.
    auto last = it;
    while (last != ranges.end() && last->first <= range.end) {
        range.first = std::min(range.first, last->first);
        range.end = std::max(range.end, last->end);
        ++last;
    }
    it = ranges.erase(it, last);
    ranges.insert(it, range);
}

std::uint64_t written_bytes(const PartRanges& ranges) {
    std::uint64_t sum = 0;
    for (const auto& r : ranges.written)
        sum += r.size();
    return sum;
}

bool part_complete(const PartRanges& ranges) {
    // Merged ranges mean a full part is exactly one range from 0; an unknown size never counts as
    // complete.
    return ranges.size > 0 && ranges.written.size() == 1 && ranges.written[0].first == 0 &&
           ranges.written[0].end >= ranges.size;
}

std::uint64_t written_prefix(const PartRanges& ranges) {
    return !ranges.written.empty() && ranges.written[0].first == 0 ? ranges.written[0].end : 0;
}

fs::path part_ranges_path(const fs::path& part_file) {
    fs::path p = part_file;
    p += ".ranges";
    return p;
}

std::string part_ranges_text(const PartRanges& ranges) {
    std::string out = fmt::format("{}\nsize {}\n", MAGIC, ranges.size);
    for (const auto& r : ranges.written)
        out += fmt::format("{} {}\n", r.first, r.end);
    return out;
}

std::optional<PartRanges> parse_part_ranges(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != MAGIC) return std::nullopt;
    if (!std::getline(in, line) || !line.starts_with("size ")) return std::nullopt;
    PartRanges ranges;
    const auto size = number(std::string_view(line).substr(5));
    if (!size) return std::nullopt;
    ranges.size = *size;
    std::uint64_t previous_end = 0;
    bool first_line = true;
    while (std::getline(in, line)) {
        const auto space = line.find(' ');
        if (space == std::string::npos) return std::nullopt;
        const auto first = number(std::string_view(line).substr(0, space));
        const auto end = number(std::string_view(line).substr(space + 1));
        // A start equal to the previous end is refused too, since add_range would have merged the
        // two. The first line is exempt so that a map may begin at 0.
        if (!first || !end || *first >= *end || (!first_line && *first <= previous_end)) return std::nullopt;
        if (ranges.size > 0 && *end > ranges.size) return std::nullopt;
        ranges.written.push_back({*first, *end});
        previous_end = *end;
        first_line = false;
    }
    return ranges;
}

Result<Done> write_part_ranges(const fs::path& part_file, const PartRanges& ranges) {
    return platform::write_file_atomically(part_ranges_path(part_file), part_ranges_text(ranges));
}

PartRanges part_on_disk(const fs::path& part_file) {
    const std::uint64_t length = platform::file_size_if_exists(part_file).value_or(0);
    const auto text = platform::read_file_text(part_ranges_path(part_file));
    if (!text) {
        // The size stays 0 here, so part_complete is false however long the file is.
        PartRanges old;
        if (length > 0) old.written.push_back({0, length});
        return old;
    }
    PartRanges ranges = parse_part_ranges(*text).value_or(PartRanges{});
    // A map never claims more than the file holds (a file cut short by hand or by a copy).
    std::vector<ByteRange> kept;
    for (const auto& r : ranges.written) {
        // The ranges are sorted, so all later ones lie past the end as well. With a length of 100,
        // [0, 40) [60, 120) becomes [0, 40) [60, 100); a missing part file has length 0 and keeps
        // none.
        if (r.first >= length) break;
        kept.push_back({r.first, std::min(r.end, length)});
    }
    ranges.written = std::move(kept);
    return ranges;
}

} // namespace launcher
