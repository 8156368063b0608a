#pragma once
// Small text helpers the windows share: case in any script and cutting long labels by characters
// (UTF-8 code points, so a cut never splits a character).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace launcher {

// Case folded for case-blind search, in any script ("Мира Blade" → "мира blade").
std::string fold_case(std::string_view text);
// Upper-cased in any script ("élan" → "ÉLAN").
std::string upper_case(std::string_view text);

// Whether `text`, case folded, contains `folded` (already folded).
bool contains_folded(std::string_view text, std::string_view folded);

// Number of UTF-8 characters (code points) in `text`.
std::size_t char_count(std::string_view text);

// A count with a comma between each group of three digits ("5,564").
std::string with_thousands(std::uint64_t n);

// `text` whole when it has at most `limit` characters, else its first `keep` characters and "...".
std::string shorten(std::string_view text, std::size_t keep, std::size_t limit);

// The most characters of one line any window draws. A longer text from outside (a patch note, an
// error, a code) is cut there: one text drawn whole could outgrow what a draw list can index.
inline constexpr std::size_t MAX_DRAWN_LINE = 500;
// `text` whole when it has at most `limit` characters, else its first `limit` characters and "…".
std::string cut_line(std::string_view text, std::size_t limit = MAX_DRAWN_LINE);

} // namespace launcher
