#include "updates/release_feed.h"

#include "processes/web_service.h"

#include "platform/http.h"
#include "platform/json_record.h"

#include <fmt/format.h>

namespace launcher {

namespace {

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

void check_release_feed(const SharedJobState& job, const Repaint& repaint, const Endpoints& endpoints,
                        const ReleaseFeedOptions& options) {
    platform::HttpClient client;
    auto reply = fetch_release_feed(client, endpoints, options.total_timeout);
    if (!reply) {
        job.lock()->release_error = fmt::format("Offline: {}", reply.error());
    } else if (auto feed = parse_latest_json(reply->body); !feed) {
        job.lock()->release_error = fmt::format("JSON error: {}", feed.error());
    } else {
        auto state = job.lock();
        state->latest_release = std::move(feed->android);
        state->release_error.reset();
    }
    request_repaint(repaint);
}

} // namespace launcher
