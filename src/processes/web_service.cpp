/*
 * Builds the requests for the download host (game parts, release feed) and the website (calendar,
 * banner art), and sends them through a client the caller supplies. The request builders settle
 * URL, headers and limits; the fetching functions send the request and pass the client's error on
 * when it fails. Part and art names go through percent_encode_path_segment before they enter a
 * URL. Nothing is remembered between calls, so resuming a part depends entirely on the PartResume
 * given.
 */
#include "processes/web_service.h"

#include <chrono>

namespace launcher {

using namespace std::chrono_literals;
using platform::HttpRequest;

// These limits cover connecting and silence between reads, not the length of the transfer, so a
// large part on a slow line is not cut off by them while bytes keep coming.
platform::HttpClientOptions game_data_client_options() {
    return platform::HttpClientOptions{.connect_timeout = 15s, .read_timeout = 45s};
}

HttpRequest game_data_part_request(const Endpoints& endpoints, std::string_view part_name,
                                   const std::optional<PartResume>& resume) {
    HttpRequest r;
    r.url = join_url(endpoints.download_base, "/data/android/v1/" + percent_encode_path_segment(part_name));
    if (resume) {
        // Both ends are inclusive: offset 1000 with last 1999 gives "bytes=1000-1999", which is
        // 1000 bytes. Without a last byte the text ends in the dash, "bytes=1000-".
        r.headers.push_back({"Range", "bytes=" + std::to_string(resume->offset) + "-" +
                                          (resume->last ? std::to_string(*resume->last) : std::string())});
        // Without a validator the server cannot be asked whether the file is still the same, so
        // the range applies to whatever it holds now.
        if (!resume->validator.empty()) r.headers.push_back({"If-Range", resume->validator});
    }
    return r;
}

Result<std::optional<std::string>> fetch_part_content_length(platform::HttpClient& client,
                                                             const Endpoints& endpoints,
                                                             std::string_view part_name,
                                                             const std::function<bool()>& should_stop) {
    // No resume is passed, so the length asked for is that of the whole part, not of a remainder.
    return client.head_header(game_data_part_request(endpoints, part_name), "Content-Length", should_stop);
}

Result<platform::StreamEnd> stream_game_data_part(platform::HttpClient& client, const Endpoints& endpoints,
                                                  std::string_view part_name,
                                                  const std::optional<PartResume>& resume,
                                                  const platform::StreamHandlers& handlers,
                                                  std::size_t receive_buffer_bytes) {
    HttpRequest request = game_data_part_request(endpoints, part_name, resume);
    // Set here and not in the builder, because the HEAD request shares that builder and has no
    // body to receive.
    request.receive_buffer_bytes = receive_buffer_bytes;
    return client.get_stream(request, handlers);
}

HttpRequest release_feed_request(const Endpoints& endpoints) {
    HttpRequest r;
    r.url = join_url(endpoints.download_base, "/latest.json");
    r.total_timeout = 10s;
    return r;
}

Result<platform::HttpResponse> fetch_release_feed(platform::HttpClient& client, const Endpoints& endpoints,
                                                  std::chrono::milliseconds total_timeout) {
    HttpRequest r = release_feed_request(endpoints);
    // Replaces the builder's 10 s with the caller's own limit.
    r.total_timeout = total_timeout;
    return client.get(r);
}

Result<std::string> fetch_calendar_document(platform::HttpClient& client, const Endpoints& endpoints) {
    HttpRequest r;
    r.url = join_url(endpoints.website_base, "/calendar/calendar-data.json");
    r.total_timeout = 12s;
    r.max_body = MAX_CALENDAR_DOCUMENT_BYTES;
    auto reply = client.get(r);
    if (!reply) return fail<std::string>(reply.error());
    // Moved out of the reply, since a document may reach 10 MiB and a copy would double that for a
    // moment.
    return std::move(reply->body);
}

std::string banner_art_url(const Endpoints& endpoints, std::string_view art_name) {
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

// Works byte by byte, so a UTF-8 "é" (C3 A9) becomes "%C3%A9". A percent sign is encoded too: text
// that is already encoded comes out encoded twice, "%20" as "%2520", so pass raw names only.
std::string percent_encode_path_segment(std::string_view text) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        // Plain char may be signed; a byte such as 0xC3 would then be negative and its shifted
        // value would index before the start of HEX.
        const auto c = static_cast<unsigned char>(ch);
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(HEX[c >> 4]);
            out.push_back(HEX[c & 0xF]);
        }
    }
    return out;
}

std::string download_page_link(const Endpoints& endpoints) {
    return join_url(endpoints.website_base, "/download/");
}

} // namespace launcher
