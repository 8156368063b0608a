#pragma once
// The project's web service: the typed requests with their time-outs, and the links handed to the
// browser. Jobs own the HttpClient (one per job) and pass it in.
#include "core/endpoints.h"
#include "platform/http.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace launcher {

// Connect 15 s, read (no byte) 45 s: the client options of the game-data requests.
platform::HttpClientOptions game_data_client_options();

// Where a part request resumes: "Range: bytes=<offset>-", and "If-Range: <validator>" when the
// reply that started the part named one (a changed file then comes whole instead of appended).
struct PartResume {
    std::uint64_t offset = 0;
    std::string validator; // empty: none
    // The last byte wanted (inclusive): "Range: bytes=<offset>-<last>". Nothing: to the end.
    std::optional<std::uint64_t> last = std::nullopt;
};

// download host: "/data/android/v1/" + part name, resuming when `resume` is given.
platform::HttpRequest game_data_part_request(const Endpoints& endpoints, std::string_view part_name,
                                             const std::optional<PartResume>& resume = std::nullopt);
// HEAD of a part: the raw "Content-Length" text, empty when the reply has none. Every
// POLL_INTERVAL a true `should_stop` abandons it.
Result<std::optional<std::string>> fetch_part_content_length(platform::HttpClient& client,
                                                             const Endpoints& endpoints,
                                                             std::string_view part_name,
                                                             const std::function<bool()>& should_stop = {});
// GET of a part (206 when the range is honoured, 200 with the whole file otherwise), with the
// socket's receive buffer (platform::HttpRequest::receive_buffer_bytes; 0: the system's).
Result<platform::StreamEnd> stream_game_data_part(platform::HttpClient& client, const Endpoints& endpoints,
                                                  std::string_view part_name,
                                                  const std::optional<PartResume>& resume,
                                                  const platform::StreamHandlers& handlers,
                                                  std::size_t receive_buffer_bytes = 0);

// download host: "/latest.json", 10 s in all, the whole body.
platform::HttpRequest release_feed_request(const Endpoints& endpoints);
Result<platform::HttpResponse>
fetch_release_feed(platform::HttpClient& client, const Endpoints& endpoints,
                   std::chrono::milliseconds total_timeout = std::chrono::seconds(10));

// project website: "/calendar/calendar-data.json", 12 s in all, the whole body as text; a body
// beyond MAX_CALENDAR_DOCUMENT_BYTES is a failed request.
inline constexpr std::size_t MAX_CALENDAR_DOCUMENT_BYTES = 10u << 20;
Result<std::string> fetch_calendar_document(platform::HttpClient& client, const Endpoints& endpoints);

// project website: "/calendar/art/" + name + ".webp", 10 s in all; a body beyond
// MAX_BANNER_ART_BYTES is a failed request. An empty body means no image.
inline constexpr std::size_t MAX_BANNER_ART_BYTES = 16u << 20;
std::string banner_art_url(const Endpoints& endpoints, std::string_view art_name);
Result<std::string> fetch_banner_art(platform::HttpClient& client, const Endpoints& endpoints,
                                     std::string_view art_name);

// Percent-encodes everything but RFC 3986's unreserved characters, so the text stays one path
// segment ("a b/c" → "a%20b%2Fc").
std::string percent_encode_path_segment(std::string_view text);

// Links only handed to the browser.
std::string download_page_link(const Endpoints& endpoints); // "WEB ↗" of the patch-notes card

} // namespace launcher
