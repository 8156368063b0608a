#pragma once
// Small text helpers the windows share: case-blind search and cutting long labels by characters
// (UTF-8 code points, so a cut never splits a character).
#include <cstddef>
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

// `text` whole when it has at most `limit` characters, else its first `keep` characters and "...".
std::string shorten(std::string_view text, std::size_t keep, std::size_t limit);

// The most characters of one line any window draws. A longer text from outside (a patch note, an
// error, a code) is cut there: one text drawn whole could outgrow what a draw list can index.
inline constexpr std::size_t MAX_DRAWN_LINE = 500;
// `text` whole when it has at most `limit` characters, else its first `limit` characters and "…".
std::string cut_line(std::string_view text, std::size_t limit = MAX_DRAWN_LINE);

} // namespace launcher
