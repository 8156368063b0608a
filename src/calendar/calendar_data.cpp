/*
 * Parses the calendar's JSON into plain records and builds a per-week index for listing and
 * searching them. read_calendar_data produces the data, and CalendarIndex then groups character
 * banners and events by week, with search texts folded in advance. A search returns week numbers,
 * from which select_week picks the one to show. The index points into the parsed data instead of
 * copying it.
 */
#include "calendar/calendar_data.h"

#include "core/text.h"
#include "platform/json_record.h"

#include <fmt/format.h>

#include <algorithm>

namespace launcher {

namespace {

// Like the other element readers here, returns an empty string on success and the error text
// otherwise.
std::string read_string(const Json& v, std::string& out) {
    if (auto expected = read_json_value(v, out)) return fmt::format("invalid type: expected {}", *expected);
    return {};
}

std::string read_banner(const Json& v, CalendarBanner& b) {
    JsonRecord r(v, {"id", "kind", "role", "week", "title", "featured", "art"});
    r.defaulted("id", b.id).optional("kind", b.kind).optional("role", b.role).defaulted("week", b.week);
    r.optional("title", b.title);
    r.optional_with<std::vector<std::string>>(
        "featured", b.featured, [](const Json& list, std::vector<std::string>& names) {
            return read_json_list<std::string>(list, names, read_string);
        });
    r.optional("art", b.art);
    return r.error();
}

std::string read_event(const Json& v, CalendarEvent& e) {
    JsonRecord r(v, {"id", "name", "label", "week"});
    r.defaulted("id", e.id).optional("name", e.name).optional("label", e.label).defaulted("week", e.week);
    return r.error();
}

template <class T>
void read_list(JsonRecord& r, std::string_view name, std::vector<T>& out,
               std::string (*element)(const Json&, T&)) {
    // A missing list leaves `out` as it was and is no error, while a list that is present must be
    // valid. After an earlier error nothing more is read.
    if (!r.ok() || !r.find(name)) return;
    r.required_with<std::vector<T>>(name, out, [element](const Json& v, std::vector<T>& list) {
        return read_json_list<T>(v, list, element);
    });
}

// Returns a view into the caller's text without copying, so that text must outlive the result.
std::string_view trim(std::string_view text) {
    const auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Expects `q` already folded to lower case. The "week N" form matches by substring, so "week 1"
// also finds weeks 10 to 19; the short forms must match whole, so "w1" or "w01" finds week 1 only.
bool listed(const CalendarWeek& week, std::uint32_t w, std::string_view q) {
    if (fmt::format("week {}", w).find(q) != std::string::npos) return true;
    if (q == fmt::format("w{}", w) || q == "w" + two_digits(w)) return true;
    return std::any_of(week.search_texts.begin(), week.search_texts.end(),
                       [&](const std::string& text) { return text.find(q) != std::string::npos; });
}

} // namespace

Result<CalendarData> read_calendar_data(std::string_view text) {
    auto doc = parse_json_strict(text);
    if (!doc) return fail<CalendarData>(doc.error());
    CalendarData data;
    JsonRecord r(*doc, {"weeks", "banners", "events"});
    r.defaulted("weeks", data.weeks);
    read_list(r, "banners", data.banners, read_banner);
    read_list(r, "events", data.events, read_event);
    // Checked once after all fields, since the record keeps its error state while the reads are
    // chained.
    if (!r.ok()) return fail<CalendarData>(r.error());
    return data;
}

bool is_character_banner(const CalendarBanner& banner) {
    return banner.kind == "character";
}

bool is_main_scout(const CalendarBanner& banner) {
    return banner.role == "main";
}

std::string_view banner_title(const CalendarBanner& banner) {
    return banner.title ? std::string_view(*banner.title) : "Untitled Scout";
}

std::string_view event_name(const CalendarEvent& event) {
    return event.name ? std::string_view(*event.name) : "Event";
}

std::string_view event_label(const CalendarEvent& event) {
    return event.label ? std::string_view(*event.label) : "Event";
}

std::string two_digits(std::uint32_t week) {
    // Pads to at least two digits without cutting: 5 gives "05" and 123 gives "123".
    return fmt::format("{:02}", week);
}

// Stores pointers to the elements of `data`, which must therefore outlive the index and keep its
// lists unchanged.
CalendarIndex::CalendarIndex(const CalendarData& data) : weeks_(std::min(data.weeks, MAX_LISTED_WEEKS)) {
    for (const CalendarBanner& b : data.banners) {
        // Other kinds of banner are left out altogether: they are neither listed as scouts nor
        // found by a search.
        if (!is_character_banner(b)) continue;
        CalendarWeek& w = by_week_[b.week];
        w.scouts.push_back(&b);
        w.search_texts.push_back(fold_case(banner_title(b)));
        if (b.featured) {
            for (const std::string& name : *b.featured)
                w.search_texts.push_back(fold_case(name));
        }
    }
    for (const CalendarEvent& e : data.events) {
        CalendarWeek& w = by_week_[e.week];
        w.events.push_back(&e);
        w.search_texts.push_back(fold_case(event_name(e)));
    }
    // Runs after all banners are grouped, because the line joins names from every scout of the
    // week.
    for (auto& [number, w] : by_week_)
        w.rail_names = rail_names(w.scouts);
}

const CalendarWeek& CalendarIndex::week(std::uint32_t w) const {
    // A shared static, so a week with no entries can still be returned by reference. Its text
    // matches what rail_names gives for no scouts.
    static const CalendarWeek EMPTY{{}, {}, {}, "Standard / Rerun"};
    auto it = by_week_.find(w);
    return it == by_week_.end() ? EMPTY : it->second;
}

std::vector<std::uint32_t> CalendarIndex::search(std::string_view query) const {
    // The query is folded like the stored texts, which lets `listed` use plain substring
    // comparison.
    const std::string q = fold_case(trim(query));
    std::vector<std::uint32_t> out;
    // Weeks count from 1 up to the capped total. An entry filed under week 0 or beyond the total
    // stays in the index but is never listed; an empty query lists every week in range.
    for (std::uint32_t w = 1; w <= weeks_; ++w) {
        if (q.empty() || listed(week(w), w, q)) out.push_back(w);
    }
    return out;
}

std::string rail_names(const std::vector<const CalendarBanner*>& scouts) {
    constexpr std::size_t SHOWN = 3, LONG = 25, CUT = 22;
    std::string joined;
    std::size_t count = 0;
    for (const CalendarBanner* b : scouts) {
        if (!b->featured) continue;
        for (const std::string& name : *b->featured) {
            // Leaves only the inner loop; for the remaining banners `count` is still 3, so they
            // add nothing either.
            if (count == SHOWN) break;
            std::string_view shown = name;
            // Drops everything through the last ']', so "[Tag] Name" becomes " Name" and the trim
            // below removes the space.
            if (auto bracket = shown.rfind(']'); bracket != std::string_view::npos)
                shown.remove_prefix(bracket + 1);
            if (count > 0) joined += ", ";
            joined += trim(shown);
            ++count;
        }
    }
    if (count == 0) return "Standard / Rerun";
    return shorten(joined, CUT, LONG - 1);
}

// Zero means "not set" for both week arguments, with week 1 as the last resort. A week missing
// from a non-empty list gives way to the first listed one: chosen 0, banner week 7 and a list of 3
// and 9 give 3. An empty list leaves the week as it is.
std::uint32_t select_week(std::uint32_t chosen, std::uint32_t banner_week,
                          const std::vector<std::uint32_t>& listed) {
    std::uint32_t week = chosen != 0 ? chosen : (banner_week != 0 ? banner_week : 1);
    if (!listed.empty() && std::find(listed.begin(), listed.end(), week) == listed.end())
        week = listed.front();
    return week;
}

} // namespace launcher
