/*
 * Builds the GET requests for the calendar document and the banner art, each with its own limit on
 * time and body size, and returns the body or passes the client's error on.
 */
#include "calendar/calendar_requests.h"

#include <chrono>

namespace launcher {

using namespace std::chrono_literals;
using platform::HttpRequest;

Result<std::string> fetch_calendar_document(platform::HttpClient& client, const Endpoints& endpoints) {
    HttpRequest r;
    r.url = join_url(endpoints.website_base, "/calendar/calendar-data.json");
    r.total_timeout = 12s;
    r.max_body = MAX_CALENDAR_DOCUMENT_BYTES;
    auto reply = client.get(r);
    if (!reply) return fail<std::string>(reply.error());
    return std::move(reply->body);
}

std::string banner_art_url(const Endpoints& endpoints, std::string_view art_name) {
    // Only the art name is encoded, so a space or slash in it stays inside one path segment: "Mira
    // 2" gives "/calendar/art/Mira%202.webp".
    return join_url(endpoints.website_base,
                    "/calendar/art/" + percent_encode_path_segment(art_name) + ".webp");
}

Result<std::string> fetch_banner_art(platform::HttpClient& client, const Endpoints& endpoints,
                                     std::string_view art_name) {
    HttpRequest r;
    r.url = banner_art_url(endpoints, art_name);
    r.total_timeout = 10s;
    r.max_body = MAX_BANNER_ART_BYTES;
    auto reply = client.get(r);
    if (!reply) return fail<std::string>(reply.error());
    return std::move(reply->body);
}

} // namespace launcher
