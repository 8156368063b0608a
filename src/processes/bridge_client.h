#pragma once
// The bridge server's five operations over HTTP and JSON. Their replies are read by the features
// that asked (codes/code_replies.h, calendar/save_weeks.h).
#include "core/endpoints.h"
#include "platform/result.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace launcher {

enum class CalendarLane { Banner, Event, Both };
std::string_view lane_text(CalendarLane lane); // "banner", "event", "both"

// Whole-request time-outs; tests shrink them.
struct BridgeTimeouts {
    std::chrono::milliseconds presets{10000};
    std::chrono::milliseconds codes{12000}; // generate and redeem
    std::chrono::milliseconds calendar{4000};
    std::chrono::milliseconds move{8000};
};

// Request bodies, built as text: {"presetId":7,"count":3} and {"lane":"both","week":12}.
std::string preset_body(std::int32_t preset_id, std::uint32_t count);
std::string move_body(CalendarLane lane, std::uint32_t week);

// The operations. Each gives the reply body, or the request's error text (a status of 400 or more
// reads "<URL>: status code <N>").
Result<std::string> request_presets(const Endpoints& endpoints, const BridgeTimeouts& timeouts = {});
Result<std::string> request_codes(const Endpoints& endpoints, std::int32_t preset_id, std::uint32_t count,
                                  bool redeem, const BridgeTimeouts& timeouts = {});
Result<std::string> request_bridge_calendar(const Endpoints& endpoints, const BridgeTimeouts& timeouts = {});
Result<std::string> request_calendar_move(const Endpoints& endpoints, CalendarLane lane, std::uint32_t week,
                                          const BridgeTimeouts& timeouts = {});

} // namespace launcher
