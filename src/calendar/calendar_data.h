#pragma once
// The banner schedule ("calendar-data.json") and what the calendar window derives from it: the
// weeks a search lists and each week's rail row.
#include "platform/result.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace launcher {

struct CalendarBanner {
    std::uint64_t id = 0;
    std::optional<std::string> kind; // only "character" banners are shown and counted
    std::optional<std::string> role; // "main", else a pick-up scout
    std::uint32_t week = 0;
    std::optional<std::string> title;
    std::optional<std::vector<std::string>> featured;
    std::optional<std::string> art; // art name: build/banner_cache/<art>.webp, /calendar/art/<art>.webp
    bool operator==(const CalendarBanner&) const = default;
};

struct CalendarEvent {
    std::uint64_t id = 0;
    std::optional<std::string> name;
    std::optional<std::string> label;
    std::uint32_t week = 0;
    bool operator==(const CalendarEvent&) const = default;
};

struct CalendarData {
    std::uint32_t weeks = 50; // the timeline is weeks 1 to this
    std::vector<CalendarBanner> banners;
    std::vector<CalendarEvent> events;
    bool operator==(const CalendarData&) const = default;
};

// Reads the document; the error names what made it unreadable.
Result<CalendarData> read_calendar_data(std::string_view text);

bool is_character_banner(const CalendarBanner& banner);
bool is_main_scout(const CalendarBanner& banner);
std::string_view banner_title(const CalendarBanner& banner); // "Untitled Scout" without one
std::string_view event_name(const CalendarEvent& event);     // "Event" without one
std::string_view event_label(const CalendarEvent& event);    // "Event" without one

// Two digits, zero-padded: 7 → "07", 123 → "123".
std::string two_digits(std::uint32_t week);

// A document may claim any number of weeks; the rail never lists more than this many.
inline constexpr std::uint32_t MAX_LISTED_WEEKS = 9999;

// One week of the schedule, in document order.
struct CalendarWeek {
    std::vector<const CalendarBanner*> scouts; // character banners only
    std::vector<const CalendarEvent*> events;
    std::vector<std::string> search_texts; // lower-case titles, featured names and event names
    std::string rail_names;                // "Mira, Tovan, Elsa" or "Standard / Rerun"
};

// The schedule sorted by week, built once per document. Points into `data`, which must outlive it.
class CalendarIndex {
  public:
    CalendarIndex() = default;
    explicit CalendarIndex(const CalendarData& data);

    std::uint32_t weeks() const { return weeks_; } // what the rail lists, at most MAX_LISTED_WEEKS
    const CalendarWeek& week(std::uint32_t w) const;

    // Weeks 1..weeks() that the query lists, in order. The query is trimmed and lower-cased; it
    // matches "week <w>", "w<w>" and "w<ww>", and the week's titles, featured names and event names.
    std::vector<std::uint32_t> search(std::string_view query) const;

  private:
    std::uint32_t weeks_ = 0;
    std::map<std::uint32_t, CalendarWeek> by_week_;
};

// The rail's names text: the first three featured names of the week's scouts, each after its last
// "]" and trimmed, joined by ", "; 25 characters or more are cut to 22 and "...".
std::string rail_names(const std::vector<const CalendarBanner*>& scouts);

// The week the stage shows: an unchosen week (0) becomes the save's banner week (or 1); a week the
// list does not hold becomes its first; an empty list changes nothing.
std::uint32_t select_week(std::uint32_t chosen, std::uint32_t banner_week,
                          const std::vector<std::uint32_t>& listed);

} // namespace launcher
