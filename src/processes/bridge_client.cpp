/*
 * Turns each bridge operation into one HTTP request and returns the reply body as unparsed text.
 * The request functions pick the path, the time-out and, for a POST, the JSON body; get and post
 * send that through a client made for the one call, and body_of reduces the outcome to text or an
 * error. Nothing is kept between calls and a failed request is not repeated here.
 */
#include "processes/bridge_client.h"

#include "platform/http.h"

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

// Taken by value so the body can be moved out. The status is not looked at: a reply of 400 or more
// must already arrive as an error, or its body would pass for a success.
Result<std::string> body_of(Result<platform::HttpResponse> reply) {
    if (!reply) return fail<std::string>(reply.error());
    return std::move(reply->body);
}

// The bridge's requests change the player's save: they go to the local server and nowhere else.
HttpClient bridge_client() {
    platform::HttpClientOptions options;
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

} // namespace

std::string_view lane_text(CalendarLane lane) {
    switch (lane) {
    case CalendarLane::Banner:
        return "banner";
    case CalendarLane::Event:
        return "event";
    case CalendarLane::Both:
        break;
    }
    // Any value without a case of its own ends here too and is sent as "both".
    return "both";
}

std::string preset_body(std::int32_t preset_id, std::uint32_t count) {
    // Doubled braces are fmt's escape for literal ones; -1 and 2 give {"presetId":-1,"count":2}.
    return fmt::format(R"({{"presetId":{},"count":{}}})", preset_id, count);
}

std::string move_body(CalendarLane lane, std::uint32_t week) {
    // The lane goes in unescaped, which holds because lane_text returns only fixed words without
    // quotes.
    return fmt::format(R"({{"lane":"{}","week":{}}})", lane_text(lane), week);
}

Result<std::string> request_presets(const Endpoints& endpoints, const BridgeTimeouts& timeouts) {
    return get(endpoints, "/mixal/codes/presets", timeouts.presets);
}

Result<std::string> request_codes(const Endpoints& endpoints, std::int32_t preset_id, std::uint32_t count,
                                  bool redeem, const BridgeTimeouts& timeouts) {
    // The flag changes the path alone; body and time-out are the same either way.
    return post(endpoints, redeem ? "/mixal/codes/redeem" : "/mixal/codes/generate",
                preset_body(preset_id, count), timeouts.codes);
}

Result<std::string> request_bridge_calendar(const Endpoints& endpoints, const BridgeTimeouts& timeouts) {
    return get(endpoints, "/mixal/calendar", timeouts.calendar);
}

Result<std::string> request_calendar_move(const Endpoints& endpoints, CalendarLane lane, std::uint32_t week,
                                          const BridgeTimeouts& timeouts) {
    return post(endpoints, "/mixal/calendar/move", move_body(lane, week), timeouts.move);
}

} // namespace launcher
