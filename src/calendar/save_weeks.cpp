/*
 * Turns the bridge's calendar reply text into optional week numbers, then folds those into the
 * save's event and banner weeks. Reading and folding are separate steps, so an unreadable reply
 * still reaches weeks_after_move as a failed Result and counts there.
 */
#include "calendar/save_weeks.h"

#include "platform/json_record.h"

namespace launcher {

namespace {

std::string read_access(const Json& v, SaveCalendarAccess& a) {
    JsonRecord r(v, {"week", "bannerWeek"});
    r.optional("week", a.week).optional("bannerWeek", a.banner_week);
    return r.error();
}

} // namespace

Result<SaveCalendarReply> read_save_calendar_reply(std::string_view text) {
    auto doc = parse_json_strict(text);
    if (!doc) return fail<SaveCalendarReply>(doc.error());
    SaveCalendarReply out;
    JsonRecord r(*doc, {"access"});
    r.optional_with<SaveCalendarAccess>("access", out.access, read_access);
    if (!r.ok()) return fail<SaveCalendarReply>(r.error());
    return out;
}

std::optional<SaveWeeks> weeks_after_calendar(const SaveCalendarReply& reply) {
    if (!reply.access) return std::nullopt;
    SaveWeeks w;
    w.week = reply.access->week.value_or(1);
    w.banner_week = reply.access->banner_week.value_or(w.week);
    return w;
}

SaveWeeks weeks_after_move(const SaveWeeks& current, const Result<SaveCalendarReply>& reply,
                           CalendarLane lane, std::uint32_t target) {
    SaveWeeks w = current;
    if (!reply) {
        if (lane != CalendarLane::Event) w.banner_week = target;
        if (lane != CalendarLane::Banner) w.week = target;
        return w;
    }
    if (!reply->access) return w;
    w.week = reply->access->week.value_or(current.week);
    // The fallback is the event week just set, not the current banner week: from event 5 and
    // banner 3, a reply with only week 7 gives 7 and 7, and an empty access gives 5 and 5.
    w.banner_week = reply->access->banner_week.value_or(w.week);
    return w;
}

} // namespace launcher
