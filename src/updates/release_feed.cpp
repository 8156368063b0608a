/*
 * Fetches the feed, parses it strictly and publishes the outcome in one write. A failed request
 * and an unreadable reply both end as an error text, told apart by their prefix, so the job leaves
 * either a release or a reason.
 */
#include "updates/release_feed.h"

#include "updates/release_feed_requests.h"

#include "platform/http.h"
#include "platform/json_record.h"

#include <fmt/format.h>

namespace launcher {

namespace {

// Reads the nested "android" object for parse_latest_json; the returned text is how its errors
// reach the outer record.
std::string read_android_release(const Json& value, AndroidRelease& out) {
    JsonRecord r(value, {"version", "versionCode", "notes", "url"});
    r.required("version", out.version)
        .required("versionCode", out.version_code)
        .optional("notes", out.notes)
        .optional("url", out.url);
    return r.error();
}

} // namespace

Result<LatestJson> parse_latest_json(std::string_view text) {
    auto doc = parse_json_strict(text);
    if (!doc) return fail<LatestJson>(doc.error());
    LatestJson feed;
    JsonRecord r(*doc, {"android"});
    r.required_with<AndroidRelease>("android", feed.android, read_android_release);
    if (!r.ok()) return fail<LatestJson>(r.error());
    return feed;
}

void check_release_feed(const Task<ReleaseFeedState>& task, const Endpoints& endpoints,
                        const ReleaseFeedOptions& options) {
    platform::HttpClient client;
    auto reply = fetch_release_feed(client, endpoints, options.total_timeout);
    std::optional<LatestJson> feed;
    std::string error;
    if (!reply) {
        error = fmt::format("Offline: {}", reply.error());
    } else if (auto parsed = parse_latest_json(reply->body); !parsed) {
        error = fmt::format("JSON error: {}", parsed.error());
    } else {
        feed = std::move(*parsed);
    }
    // The callback moves the texts out of this function's locals, so it must run no more than
    // once.
    task.publish([&](ReleaseFeedState& s) {
        if (!feed) {
            s.release_error = std::move(error);
            return;
        }
        s.latest_release = std::move(feed->android);
        // Clears an older error so that it cannot stand beside the new release. The failure branch
        // leaves latest_release as it was.
        s.release_error.reset();
    });
}

} // namespace launcher
