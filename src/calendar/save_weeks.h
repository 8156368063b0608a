#pragma once
// The save's banner and event weeks as the bridge server reports them, and how its "calendar" and
// "move" replies change them.
#include "platform/result.h"
#include "processes/bridge_client.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace launcher {

struct SaveCalendarAccess {
    std::optional<std::uint32_t> week;        // the save's current event week
    std::optional<std::uint32_t> banner_week; // "bannerWeek": the banner lane's week
};

// The reply to "calendar" (and to a "move"): no "access" means the save has no timeline yet.
struct SaveCalendarReply {
    std::optional<SaveCalendarAccess> access;
};

// An error names what made the reply unreadable.
Result<SaveCalendarReply> read_save_calendar_reply(std::string_view text);

struct SaveWeeks {
    std::uint32_t week = 1;        // event week
    std::uint32_t banner_week = 1; // banner lane's week
    bool operator==(const SaveWeeks&) const = default;
};

// After "calendar": empty when "access" is null (nothing changes); else event week = "week" or 1,
// banner week = "bannerWeek" or the event week.
std::optional<SaveWeeks> weeks_after_calendar(const SaveCalendarReply& reply);

// After a successful "move" of `lane` to `target`: a reply that is no readable snapshot means the
// lane (both for Both) is now at the target; a null "access" changes nothing; otherwise event week =
// "week" if present (else unchanged), banner week = "bannerWeek" if present, else the new event week.
SaveWeeks weeks_after_move(const SaveWeeks& current, const Result<SaveCalendarReply>& reply,
                           CalendarLane lane, std::uint32_t target);

} // namespace launcher
