#include "updates/release_feed.h"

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

std::optional<std::string> update_version(const std::optional<AndroidRelease>& latest,
                                          const std::string& installed_version) {
    if (!latest || latest->version == installed_version) return std::nullopt;
    return latest->version;
}

} // namespace launcher
