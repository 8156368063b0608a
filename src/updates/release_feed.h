#pragma once
// The release feed: the project's newest Android build, fetched once per launcher start.
#include "core/android_release.h"
#include "core/endpoints.h"
#include "core/task.h"
#include "platform/result.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace launcher {

// The feed document, "/latest.json" on the download host.
struct LatestJson {
    AndroidRelease android;
};

// Reads the feed text; the error names what was wrong ("missing field `versionCode`").
Result<LatestJson> parse_latest_json(std::string_view text);

// The feed job's record: the newest build, or why there is none.
struct ReleaseFeedState {
    std::optional<AndroidRelease> latest_release;
    std::optional<std::string> release_error;
};

inline void record_failed(ReleaseFeedState& state, std::string text) {
    state.release_error = std::move(text);
}

struct ReleaseFeedOptions {
    std::chrono::milliseconds total_timeout{10000};
};

// Body of the feed job: one GET, then a single write of `latest_release` or `release_error`.
void check_release_feed(const Task<ReleaseFeedState>& task, const Endpoints& endpoints,
                        const ReleaseFeedOptions& options = {});

} // namespace launcher
