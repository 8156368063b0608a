#pragma once
// The bridge server's five operations over HTTP and JSON, their reply records and the rules that
// turn calendar replies into the save's weeks.
#include "core/endpoints.h"
#include "platform/result.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace launcher {

struct CodePreset {
    std::int32_t id = 0;
    std::string label;
    std::string category;
    std::int64_t amount = 0;
    std::int64_t reward_id = 0; // "rewardId"; carried, not used
    bool operator==(const CodePreset&) const = default;
};

struct PresetsResp {
    std::vector<CodePreset> presets;
};

struct GenResp {
    bool ok = false; // only true counts as done
    std::vector<std::string> codes;
};

struct BridgeCalAccess {
    std::optional<std::uint32_t> week;        // the save's current event week
    std::optional<std::uint32_t> banner_week; // "bannerWeek": the banner lane's week
};

struct BridgeCalSnap {
    std::optional<BridgeCalAccess> access;
};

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

// Reply readers; an error names what made the reply unreadable.
Result<PresetsResp> read_presets_resp(std::string_view text);
Result<GenResp> read_gen_resp(std::string_view text);
Result<BridgeCalSnap> read_bridge_cal_snap(std::string_view text);

struct SaveWeeks {
    std::uint32_t week = 1;        // event week
    std::uint32_t banner_week = 1; // banner lane's week
    bool operator==(const SaveWeeks&) const = default;
};

// After "calendar": empty when "access" is null (nothing changes); else event week = "week" or 1,
// banner week = "bannerWeek" or the event week.
std::optional<SaveWeeks> weeks_after_calendar(const BridgeCalSnap& snap);

// After a successful "move" of `lane` to `target`: a reply that is no readable snapshot means the
// lane (both for Both) is now at the target; a null "access" changes nothing; otherwise event week =
// "week" if present (else unchanged), banner week = "bannerWeek" if present, else the new event week.
SaveWeeks weeks_after_move(const SaveWeeks& current, const Result<BridgeCalSnap>& reply, CalendarLane lane,
                           std::uint32_t target);

} // namespace launcher
