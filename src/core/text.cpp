/*
 * Case changes go to the platform layer, while counting and cutting work on the UTF-8 bytes here.
 * Both cutters return a text within the limit unchanged, and cut_line reuses shorten's cut.
 */
#include "core/text.h"

#include "platform/unicode_case.h"

namespace launcher {

namespace {

bool continuation_byte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0u) == 0x80u;
}

} // namespace

std::string fold_case(std::string_view text) {
    return platform::fold_case(text);
}

std::string upper_case(std::string_view text) {
    return platform::upper_case(text);
}

bool contains_folded(std::string_view text, std::string_view folded) {
    if (folded.empty()) return true;
    return platform::fold_case(text).find(folded) != std::string::npos;
}

std::size_t char_count(std::string_view text) {
    std::size_t n = 0;
    for (char c : text)
        if (!continuation_byte(c)) ++n;
    return n;
}

std::string shorten(std::string_view text, std::size_t keep, std::size_t limit) {
    if (char_count(text) <= limit) return std::string(text);
    std::size_t end = 0, seen = 0;
    while (end < text.size()) {
        if (!continuation_byte(text[end])) {
            // Breaks only at the next character's first byte, so the last one kept has all its
            // continuation bytes.
            if (seen == keep) break;
            ++seen;
        }
        ++end;
    }
    return std::string(text.substr(0, end)) + "...";
}

std::string cut_line(std::string_view text, std::size_t limit) {
    // Bytes bound characters from above: a text of at most `limit` bytes needs no count.
    if (text.size() <= limit || char_count(text) <= limit) return std::string(text);
    std::string cut = shorten(text, limit, limit);
    // The text is over the limit here, so shorten did append its three one-byte dots.
    cut.resize(cut.size() - 3);
    return cut + "\u2026";
}

std::string with_thousands(std::uint64_t n) {
    std::string digits = std::to_string(n);
    // Right to left, so no comma shifts a later position: 1234567 gets them at 4, then 1.
    for (std::size_t at = digits.size(); at > 3;) {
        at -= 3;
        digits.insert(at, ",");
    }
    return digits;
}

} // namespace launcher
