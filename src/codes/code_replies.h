#pragma once
// What the bridge server answers the gift-code operations: the preset catalogue and a batch of
// generated (or delivered) codes, and the readers that check those replies.
#include "platform/result.h"

#include <cstdint>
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

// The reply to "presets".
struct PresetCatalogReply {
    std::vector<CodePreset> presets;
};

// The reply to "generate" and "redeem".
struct GeneratedCodesReply {
    bool ok = false; // only true counts as done
    std::vector<std::string> codes;
};

// An error names what made the reply unreadable.
Result<PresetCatalogReply> read_preset_catalog_reply(std::string_view text);
Result<GeneratedCodesReply> read_generated_codes_reply(std::string_view text);

} // namespace launcher
