/*
 * Turns the feed's outcome into display text. A release gives bullets made from its trimmed,
 * non-empty lines; without one, the model carries a single message, either the error or the
 * waiting text. Nothing is kept between calls.
 */
#include "updates/patch_notes.h"

#include "core/text.h"

#include <fmt/format.h>

#include <array>

namespace launcher {

namespace {

// Length of the white-space character at the start of `s` (ASCII and the Unicode space
// characters a notes editor may leave behind), or 0.
std::size_t leading_space(std::string_view s) {
    if (s.empty()) return 0;
    const unsigned char c = static_cast<unsigned char>(s[0]);
    if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
    static constexpr std::array<std::string_view, 19> WIDE = {
        "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
        "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86",
        "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
        "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
    for (std::string_view w : WIDE)
        if (s.starts_with(w)) return w.size();
    return 0;
}

// The match must fill all n bytes. For "a b" the two-byte tail " b" starts with a space, but its
// length 1 is not 2, so the "b" is kept.
std::size_t trailing_space(std::string_view s) {
    // Every multi-byte space above is 2 or 3 bytes long.
    for (std::size_t n : {std::size_t{1}, std::size_t{2}, std::size_t{3}}) {
        if (s.size() < n) break;
        if (leading_space(s.substr(s.size() - n)) == n) return n;
    }
    return 0;
}

std::string_view trim(std::string_view s) {
    while (std::size_t n = leading_space(s))
        s.remove_prefix(n);
    while (std::size_t n = trailing_space(s))
        s.remove_suffix(n);
    return s;
}

} // namespace

std::vector<std::string> patch_note_lines(std::string_view notes) {
    std::vector<std::string> lines;
    while (true) {
        const std::size_t nl = notes.find('\n');
        // Without a further "\n" the count is npos and the rest of the text is the last line.
        // "a\r\n\n b " gives "a" and "b".
        std::string_view line = notes.substr(0, nl);
        if (line.ends_with('\r')) line.remove_suffix(1);
        line = trim(line);
        // The line is copied, so the result stays valid after the notes are gone.
        if (!line.empty()) lines.emplace_back(line);
        if (nl == std::string_view::npos) break;
        notes.remove_prefix(nl + 1);
    }
    return lines;
}

PatchNotesModel patch_notes_model(const std::optional<AndroidRelease>& release,
                                  const std::optional<std::string>& release_error) {
    PatchNotesModel view;
    // A release wins over an error when both are set.
    if (!release) {
        view.kind = release_error ? PatchNotesModel::Kind::Error : PatchNotesModel::Kind::Fetching;
        view.message =
            release_error ? cut_line(*release_error, MAX_NOTES_ERROR) : std::string(FETCHING_NOTES_TEXT);
        return view;
    }
    view.kind = PatchNotesModel::Kind::Notes;
    // Only absent notes get the substitute text; notes made of nothing but white space give no
    // bullets.
    for (const std::string& line : patch_note_lines(release->notes ? *release->notes : NO_NOTES_TEXT))
        view.bullets.push_back(fmt::format("\u2022  {}", cut_line(line)));
    return view;
}

} // namespace launcher
