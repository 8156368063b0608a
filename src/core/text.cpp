#include "core/text.h"

namespace launcher {

namespace {

char lower_char(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool continuation_byte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0u) == 0x80u;
}

} // namespace

std::string lower_case(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = lower_char(c);
    return out;
}

std::string upper_case(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool contains_lowered(std::string_view text, std::string_view lowered) {
    if (lowered.size() > text.size()) return false;
    for (std::size_t start = 0; start + lowered.size() <= text.size(); ++start) {
        std::size_t i = 0;
        while (i < lowered.size() && lower_char(text[start + i]) == lowered[i])
            ++i;
        if (i == lowered.size()) return true;
    }
    return false;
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
    cut.resize(cut.size() - 3);
    return cut + "\u2026";
}

} // namespace launcher
