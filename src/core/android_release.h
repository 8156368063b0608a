#pragma once
// The newest Android build as the release feed announces it.
#include <cstdint>
#include <optional>
#include <string>

namespace launcher {

struct AndroidRelease {
    std::string version;
    std::uint64_t version_code = 0;
    std::optional<std::string> notes;
    std::optional<std::string> url;

    bool operator==(const AndroidRelease&) const = default;
};

} // namespace launcher
