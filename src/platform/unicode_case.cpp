/*
 * Folds and upper-cases UTF-8 text, with utf8proc when it is built in and for ASCII letters
 * otherwise. Folding first hands the whole text to the library and goes character by character
 * only when that fails; upper-casing always takes the character route. Both then share one walker,
 * which passes invalid bytes through unchanged.
 */
#include "platform/unicode_case.h"

#ifdef ORVEL_HAVE_UTF8PROC
#include <utf8proc.h>

#include <array>
#include <cstdlib>
#include <memory>
#endif

namespace launcher::platform {

namespace {

#ifdef ORVEL_HAVE_UTF8PROC

// A code point takes one to four bytes in UTF-8; only the number the encoder reports is appended.
void append_code_point(std::string& out, utf8proc_int32_t cp) {
    std::array<utf8proc_uint8_t, 4> bytes{};
    const auto n = utf8proc_encode_char(cp, bytes.data());
    out.append(reinterpret_cast<const char*>(bytes.data()), static_cast<std::size_t>(n));
}

// Calls `each(code point)` for every character; a byte that starts no valid character goes to
// `raw` instead.
template <class Each, class Raw> void for_each_char(std::string_view text, Each each, Raw raw) {
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    auto left = static_cast<utf8proc_ssize_t>(text.size());
    while (left > 0) {
        utf8proc_int32_t cp = 0;
        const utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
        // Only one byte is skipped, so a valid character right after a stray byte is still found.
        if (n <= 0) {
            raw(static_cast<char>(*p));
            ++p;
            --left;
            continue;
        }
        each(cp);
        p += n;
        left -= n;
    }
}

#else

// Bytes from 0x80 up are left alone, so multi-byte characters survive whole.
char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

#endif

} // namespace

std::string fold_case(std::string_view text) {
#ifdef ORVEL_HAVE_UTF8PROC
    constexpr auto FOLD =
        static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE | UTF8PROC_CASEFOLD);
    utf8proc_uint8_t* mapped = nullptr;
    const utf8proc_ssize_t n = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                                            static_cast<utf8proc_ssize_t>(text.size()), &mapped, FOLD);
    if (n >= 0) {
        // The library allocates the result with malloc, so it has to go back through free.
        std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owned(mapped, &std::free);
        return std::string(reinterpret_cast<const char*>(mapped), static_cast<std::size_t>(n));
    }
    // Not UTF-8 throughout: fold character by character and keep the stray bytes.
    std::string out;
    out.reserve(text.size());
    for_each_char(
        text,
        [&](utf8proc_int32_t cp) {
            // Full folding can turn one character into several ("ß" becomes "ss"), hence the
            // array. This route only folds: a letter and its separate accent are not composed
            // here.
            std::array<utf8proc_int32_t, 4> folded{};
            int boundary = 0;
            const auto count =
                utf8proc_decompose_char(cp, folded.data(), static_cast<utf8proc_ssize_t>(folded.size()),
                                        UTF8PROC_CASEFOLD, &boundary);
            // A count above the array's size means that the result did not fit, so the character
            // is kept as it was.
            if (count <= 0 || static_cast<std::size_t>(count) > folded.size()) {
                append_code_point(out, cp);
                return;
            }
            for (utf8proc_ssize_t i = 0; i < count; ++i)
                append_code_point(out, folded[static_cast<std::size_t>(i)]);
        },
        [&](char byte) { out.push_back(byte); });
    return out;
#else
    std::string out(text);
    for (char& c : out)
        c = ascii_lower(c);
    return out;
#endif
}

std::string upper_case(std::string_view text) {
    std::string out;
    out.reserve(text.size());
#ifdef ORVEL_HAVE_UTF8PROC
    // Maps one code point to one code point, so unlike folding it never turns a character into
    // several.
    for_each_char(
        text, [&](utf8proc_int32_t cp) { append_code_point(out, utf8proc_toupper(cp)); },
        [&](char byte) { out.push_back(byte); });
#else
    for (char c : text)
        out.push_back((c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c);
#endif
    return out;
}

bool unicode_case_tables() {
#ifdef ORVEL_HAVE_UTF8PROC
    return true;
#else
    return false;
#endif
}

} // namespace launcher::platform
