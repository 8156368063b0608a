#include "gamedata/content_headers.h"

#include <cctype>
#include <charconv>

namespace launcher {

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && (is_blank(s.back()) || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

std::optional<std::uint64_t> parse_digits(std::string_view s) {
    if (s.empty()) return std::nullopt;
    for (char c : s)
        if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t value = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
    return value;
}

bool is_bytes_unit(std::string_view unit) {
    constexpr std::string_view BYTES = "bytes";
    if (unit.size() != BYTES.size()) return false;
    for (std::size_t i = 0; i < unit.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(unit[i])) != BYTES[i]) return false;
    return true;
}

} // namespace

std::optional<std::uint64_t> parse_content_length(std::string_view text) {
    text = trim(text);
    if (text.starts_with('+')) text.remove_prefix(1);
    return parse_digits(text);
}

std::optional<ContentRange> parse_content_range(std::string_view value) {
    value = trim(value);
    const auto space = value.find(' ');
    if (space == std::string_view::npos || !is_bytes_unit(value.substr(0, space))) return std::nullopt;
    std::string_view rest = value.substr(space + 1);

    const auto slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view range = rest.substr(0, slash);
    const std::string_view length = rest.substr(slash + 1);

    ContentRange out;
    if (length != "*") {
        out.complete_length = parse_digits(length);
        if (!out.complete_length) return std::nullopt;
    }
    if (range == "*") {
        if (!out.complete_length) return std::nullopt; // "*/*" says nothing
        out.satisfied = false;
        return out;
    }
    const auto dash = range.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    const auto first = parse_digits(range.substr(0, dash));
    const auto last = parse_digits(range.substr(dash + 1));
    if (!first || !last || *first > *last) return std::nullopt;
    if (out.complete_length && *last >= *out.complete_length) return std::nullopt;
    out.first = *first;
    out.last = *last;
    return out;
}

} // namespace launcher
