#pragma once
// The reply headers the part transfers read, parsed as RFC 9110 has them.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace launcher {

// An unsigned 64-bit decimal, an optional leading "+" allowed; nothing for anything else.
std::optional<std::uint64_t> parse_content_length(std::string_view text);

// "bytes FIRST-LAST/LENGTH", "bytes FIRST-LAST/*" or, with a 416, "bytes */LENGTH". The unit is
// matched without regard to case; FIRST <= LAST < LENGTH must hold.
struct ContentRange {
    bool satisfied = true;   // false for "bytes */LENGTH"
    std::uint64_t first = 0; // inclusive, when satisfied
    std::uint64_t last = 0;
    std::optional<std::uint64_t> complete_length; // nothing for "/*"

    bool operator==(const ContentRange&) const = default;
};

// Nothing for any other unit or any form the grammar does not allow.
std::optional<ContentRange> parse_content_range(std::string_view value);

// The seconds a Retry-After value asks to wait: delay-seconds (an enormous number saturates), or an
// HTTP date in any of its three forms counted from `now` (0 when it has passed). Nothing for
// anything else.
std::optional<std::uint64_t> parse_retry_after(std::string_view value,
                                               std::chrono::system_clock::time_point now);

} // namespace launcher
