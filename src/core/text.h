#pragma once
// Small text helpers the windows share: case-blind search and cutting long labels by characters
// (UTF-8 code points, so a cut never splits a character).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace launcher {

// ASCII letters lowered or raised; every other byte (other scripts included) kept as it is.
std::string lower_case(std::string_view text);
std::string upper_case(std::string_view text);

// Whether `text` with its ASCII letters lowered contains `lowered` (already lower case); no copy made.
bool contains_lowered(std::string_view text, std::string_view lowered);

// Number of UTF-8 characters (code points) in `text`.
std::size_t char_count(std::string_view text);

// A count with a comma between each group of three digits ("5,564").
std::string with_thousands(std::uint64_t n);

// `text` whole when it has at most `limit` characters, else its first `keep` characters and "...".
std::string shorten(std::string_view text, std::size_t keep, std::size_t limit);

} // namespace launcher
