/*
 * Turns reply header values into numbers, giving nothing for a form it does not accept. The public
 * parsers trim the value first and leave numeric fields to parse_digits(), which refuses signs,
 * blanks and overflow. parse_retry_after() tries plain seconds before a date, which
 * parse_http_date() splits into words and counts in days through days_from_civil(). No state is
 * kept between calls.
 */
#include "gamedata/content_headers.h"

#include <array>
#include <cctype>
#include <charconv>
#include <limits>
#include <vector>

namespace launcher {

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// Line ends are cut only at the back; one at the front stays and makes the parse that follows
// fail.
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
    // All characters are digits by now, so this catches a number too large for 64 bits.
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

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    // January and February count as months of the year before, which puts the leap day at the end
    // of a year starting in March.
    y -= m <= 2;
    // Eras are 400 years of 146097 days; subtracting 399 makes the division round down for
    // negative years.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // Day of the year counted from 1 March as 0. For 6 November the month index is 8, so (153 * 8
    // + 2) / 5 = 245, plus 5 is 250.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 moves day 0 from 1 March of year 0 to 1970-01-01. That date has era 4 and doe 135080,
    // and 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

std::optional<unsigned> month_number(std::string_view name) {
    static constexpr std::array<std::string_view, 12> MONTHS = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (std::size_t i = 0; i < MONTHS.size(); ++i)
        if (name == MONTHS[i]) return static_cast<unsigned>(i + 1);
    return std::nullopt;
}

// "HH:MM:SS" as seconds of the day.
std::optional<std::int64_t> time_of_day(std::string_view s) {
    if (s.size() != 8 || s[2] != ':' || s[5] != ':') return std::nullopt;
    const auto h = parse_digits(s.substr(0, 2));
    const auto m = parse_digits(s.substr(3, 2));
    const auto sec = parse_digits(s.substr(6, 2));
    // A second of 60 is let through for leap seconds; 23:59:60 becomes 86400, the first second of
    // the next day.
    if (!h || !m || !sec || *h > 23 || *m > 59 || *sec > 60) return std::nullopt;
    return static_cast<std::int64_t>(*h * 3600 + *m * 60 + *sec);
}

std::vector<std::string_view> words_of(std::string_view s) {
    std::vector<std::string_view> out;
    while (!s.empty()) {
        // Runs of spaces count as one, so the padded "Nov  6" of an asctime date still gives two
        // words.
        while (!s.empty() && s.front() == ' ')
            s.remove_prefix(1);
        const auto end = s.find(' ');
        if (!s.empty()) out.push_back(s.substr(0, end));
        s.remove_prefix(end == std::string_view::npos ? s.size() : end);
    }
    return out;
}

// Seconds since 1970 of an IMF-fixdate ("Sun, 06 Nov 1994 08:49:37 GMT"), an RFC 850 date
// ("Sunday, 06-Nov-94 08:49:37 GMT") or an asctime date ("Sun Nov  6 08:49:37 1994").
std::optional<std::int64_t> parse_http_date(std::string_view s) {
    const auto w = words_of(s);
    std::optional<std::uint64_t> day, year;
    std::optional<unsigned> month;
    std::optional<std::int64_t> clock;
    // The forms are told apart by word count, the comma after the weekday and the closing GMT. The
    // weekday itself is not compared with the date.
    if (w.size() == 6 && w[0].ends_with(',') && w[5] == "GMT") { // IMF-fixdate
        if (w[1].size() != 2 || w[3].size() != 4) return std::nullopt;
        day = parse_digits(w[1]);
        month = month_number(w[2]);
        year = parse_digits(w[3]);
        clock = time_of_day(w[4]);
    } else if (w.size() == 4 && w[0].ends_with(',') && w[3] == "GMT") { // RFC 850
        const auto d = w[1];
        if (d.size() != 9 || d[2] != '-' || d[6] != '-') return std::nullopt;
        day = parse_digits(d.substr(0, 2));
        month = month_number(d.substr(3, 3));
        year = parse_digits(d.substr(7, 2));
        // Two-digit years: the nearest past century, as RFC 9110 asks of dates more than 50 years on.
        if (year) *year += *year < 70 ? 2000 : 1900;
        clock = time_of_day(w[2]);
    } else if (w.size() == 5 && !w[0].ends_with(',')) { // asctime
        // One digit is enough for the day here, since the space that pads it is gone after
        // words_of().
        if (w[2].empty() || w[2].size() > 2 || w[4].size() != 4) return std::nullopt;
        month = month_number(w[1]);
        day = parse_digits(w[2]);
        clock = time_of_day(w[3]);
        year = parse_digits(w[4]);
    } else {
        return std::nullopt;
    }
    if (!day || !month || !year || !clock || *day < 1 || *day > 31) return std::nullopt;
    return days_from_civil(static_cast<std::int64_t>(*year), *month, static_cast<unsigned>(*day)) * 86400 +
           *clock;
}

} // namespace

std::optional<std::uint64_t> parse_retry_after(std::string_view value,
                                               std::chrono::system_clock::time_point now) {
    value = trim(value);
    if (!value.empty() && value.find_first_not_of("0123456789") == std::string_view::npos) {
        // The value is known to be digits, so parse_digits() can fail only by overflow, and the
        // largest number stands in for it.
        return parse_digits(value).value_or(std::numeric_limits<std::uint64_t>::max());
    }
    const auto at = parse_http_date(value);
    if (!at) return std::nullopt;
    const std::int64_t now_s =
        std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    // A date 30 seconds after `now` gives 30; the comparison comes first so the unsigned result
    // cannot wrap.
    return *at > now_s ? static_cast<std::uint64_t>(*at - now_s) : 0;
}

std::optional<std::uint64_t> parse_content_length(std::string_view text) {
    text = trim(text);
    if (text.starts_with('+')) text.remove_prefix(1);
    // Only one plus is removed, so "+" alone and "++5" give nothing.
    return parse_digits(text);
}

std::optional<ContentRange> parse_content_range(std::string_view value) {
    value = trim(value);
    const auto space = value.find(' ');
    if (space == std::string_view::npos || !is_bytes_unit(value.substr(0, space))) return std::nullopt;
    // Only the first space separates; a second one stays in the range and makes parse_digits()
    // refuse it.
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
        // `first` and `last` stay 0 here, so a caller has to look at `satisfied` before using
        // them.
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
