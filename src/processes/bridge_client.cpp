/*
 * Talks to the bridge server and interprets its replies in separate steps: the request functions
 * return the raw body text, the read functions parse that text into records, and the weeks
 * functions derive the save's weeks from a parsed calendar reply. Requests share bridge_request
 * for the address and time-out and bridge_client for the connection rules. No state is kept
 * between calls, so a caller passes the body on to the matching reader itself and holds the
 * current weeks.
 */
#include "processes/bridge_client.h"

#include "platform/http.h"
#include "platform/json_record.h"

#include <fmt/format.h>

namespace launcher {

namespace {

using platform::HttpClient;
using platform::HttpRequest;

HttpRequest bridge_request(const Endpoints& endpoints, std::string_view path,
                           std::chrono::milliseconds timeout) {
    HttpRequest r;
    r.url = join_url(bridge_base_url(endpoints), std::string(path));
    r.total_timeout = timeout;
    return r;
}

// Takes the reply by value so the body can be moved out instead of copied; a failed request passes
// its error text through unchanged.
Result<std::string> body_of(Result<platform::HttpResponse> reply) {
    if (!reply) return fail<std::string>(reply.error());
    return std::move(reply->body);
}

// The bridge's requests change the player's save: they go to the local server and nowhere else.
HttpClient bridge_client() {
    platform::HttpClientOptions options;
    // A reply that points elsewhere is not followed, so a request body is not sent on to another
    // address.
    options.follow_redirects = false;
    return HttpClient(options);
}

Result<std::string> get(const Endpoints& endpoints, std::string_view path,
                        std::chrono::milliseconds timeout) {
    HttpClient client = bridge_client();
    return body_of(client.get(bridge_request(endpoints, path, timeout)));
}

Result<std::string> post(const Endpoints& endpoints, std::string_view path, const std::string& body,
                         std::chrono::milliseconds timeout) {
    HttpClient client = bridge_client();
    return body_of(client.post(bridge_request(endpoints, path, timeout), body, "application/json"));
}

// Like the other field readers here, returns the error text, with an empty string meaning success;
// that is the form the list and record helpers take.
std::string read_preset(const Json& v, CodePreset& p) {
    JsonRecord r(v, {"id", "label", "category", "amount", "rewardId"});
    r.required("id", p.id)
        .required("label", p.label)
        .required("category", p.category)
        .defaulted("amount", p.amount)
        .defaulted("rewardId", p.reward_id);
    return r.error();
}

std::string read_code(const Json& v, std::string& out) {
    if (auto expected = read_json_value(v, out)) return fmt::format("invalid type: expected {}", *expected);
    // A code goes onto the plate and the clipboard as it is; a control character (a NUL cuts the
    // text short, a line break splits one code into two) means the reply is damaged.
    for (const char ch : out) {
        // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed and
        // would be refused as below 0x20. A line break is reported as 0x0a.
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7f) return fmt::format("a code holds the control character {:#04x}", c);
    }
    return {};
}

std::string read_access(const Json& v, BridgeCalAccess& a) {
    JsonRecord r(v, {"week", "bannerWeek"});
    r.optional("week", a.week).optional("bannerWeek", a.banner_week);
    return r.error();
}

// Errors gathered in the record win over the value, so a half-filled reply never reaches the
// caller.
template <class T> Result<T> finish(const JsonRecord& r, T value) {
    if (!r.ok()) return fail<T>(r.error());
    return value;
}

} // namespace

std::string_view lane_text(CalendarLane lane) {
    switch (lane) {
    case CalendarLane::Banner:
        return "banner";
    case CalendarLane::Event:
        return "event";
    // Both leaves the switch for the final return, which also gives the function a result on every
    // path. With no default label, compilers can warn when a new lane is not handled.
    case CalendarLane::Both:
        break;
    }
    return "both";
}

std::string preset_body(std::int32_t preset_id, std::uint32_t count) {
    // Doubled braces are fmt's escape for literal ones; only the inner {} pairs are filled in.
    return fmt::format(R"({{"presetId":{},"count":{}}})", preset_id, count);
}

std::string move_body(CalendarLane lane, std::uint32_t week) {
    // The lane is one of three fixed words, so it needs no JSON escaping.
    return fmt::format(R"({{"lane":"{}","week":{}}})", lane_text(lane), week);
}

Result<std::string> request_presets(const Endpoints& endpoints, const BridgeTimeouts& timeouts) {
    return get(endpoints, "/mixal/codes/presets", timeouts.presets);
}

// Generating and redeeming differ only in the path; body and time-out are the same.
Result<std::string> request_codes(const Endpoints& endpoints, std::int32_t preset_id, std::uint32_t count,
                                  bool redeem, const BridgeTimeouts& timeouts) {
    return post(endpoints, redeem ? "/mixal/codes/redeem" : "/mixal/codes/generate",
                preset_body(preset_id, count), timeouts.codes);
}

Result<std::string> request_bridge_calendar(const Endpoints& endpoints, const BridgeTimeouts& timeouts) {
    return get(endpoints, "/mixal/calendar", timeouts.calendar);
}

// Returns the text unparsed so that a failed request stays distinct from an unreadable reply. The
// latter still counts as a move in weeks_after_move.
Result<std::string> request_calendar_move(const Endpoints& endpoints, CalendarLane lane, std::uint32_t week,
                                          const BridgeTimeouts& timeouts) {
    return post(endpoints, "/mixal/calendar/move", move_body(lane, week), timeouts.move);
}

Result<PresetsResp> read_presets_resp(std::string_view text) {
    auto doc = parse_json_strict(text);
    if (!doc) return fail<PresetsResp>(doc.error());
    PresetsResp out;
    JsonRecord r(*doc, {"presets"});
    // The key is looked up before it is required: a reply without it gives an empty list, while
    // one that has it must hold a readable list. The ok test skips the lookup when the record has
    // already failed.
    if (r.ok() && r.find("presets")) {
        r.required_with<std::vector<CodePreset>>("presets", out.presets,
                                                 [](const Json& v, std::vector<CodePreset>& list) {
                                                     return read_json_list<CodePreset>(v, list, read_preset);
                                                 });
    }
    return finish(r, std::move(out));
}

Result<GenResp> read_gen_resp(std::string_view text) {
    auto doc = parse_json_strict(text);
    if (!doc) return fail<GenResp>(doc.error());
    GenResp out;
    JsonRecord r(*doc, {"ok", "codes"});
    // GenResp starts with ok false, so a reply that leaves the key out does not count as done.
    r.defaulted("ok", out.ok);
    if (r.ok() && r.find("codes")) {
        r.required_with<std::vector<std::string>>("codes", out.codes,
                                                  [](const Json& v, std::vector<std::string>& list) {
                                                      return read_json_list<std::string>(v, list, read_code);
                                                  });
    }
    return finish(r, std::move(out));
}

Result<BridgeCalSnap> read_bridge_cal_snap(std::string_view text) {
    auto doc = parse_json_strict(text);
    if (!doc) return fail<BridgeCalSnap>(doc.error());
    BridgeCalSnap out;
    JsonRecord r(*doc, {"access"});
    r.optional_with<BridgeCalAccess>("access", out.access, read_access);
    return finish(r, std::move(out));
}

std::optional<SaveWeeks> weeks_after_calendar(const BridgeCalSnap& snap) {
    if (!snap.access) return std::nullopt;
    SaveWeeks w;
    // The banner week falls back to the event week just computed, so the order matters: week 12
    // alone gives 12 and 12, and neither gives 1 and 1.
    w.week = snap.access->week.value_or(1);
    w.banner_week = snap.access->banner_week.value_or(w.week);
    return w;
}

SaveWeeks weeks_after_move(const SaveWeeks& current, const Result<BridgeCalSnap>& reply, CalendarLane lane,
                           std::uint32_t target) {
    SaveWeeks w = current;
    if (!reply) {
        // Each test excludes the opposite lane, so Both passes the two of them. From weeks 5 and
        // 5, moving Event to 12 gives event week 12 and leaves the banner week at 5.
        if (lane != CalendarLane::Event) w.banner_week = target;
        if (lane != CalendarLane::Banner) w.week = target;
        return w;
    }
    if (!reply->access) return w;
    w.week = reply->access->week.value_or(current.week);
    // The fallback is the new event week, not the current banner week. From event 5 and banner 3,
    // a reply with only week 12 gives 12 and 12, while one with only bannerWeek 9 gives 5 and 9.
    w.banner_week = reply->access->banner_week.value_or(w.week);
    return w;
}

} // namespace launcher
