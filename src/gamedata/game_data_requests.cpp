/*
 * Builds the HTTP requests for the game-data parts and sends them through the caller's client. The
 * HEAD for a part's length and the GET for its bytes share one builder, so both address the same
 * URL, and only the GET can carry a resume range.
 */
#include "gamedata/game_data_requests.h"

#include <chrono>

namespace launcher {

using namespace std::chrono_literals;
using platform::HttpRequest;

platform::HttpClientOptions game_data_client_options() {
    return platform::HttpClientOptions{.connect_timeout = 15s, .read_timeout = 45s};
}

HttpRequest game_data_part_request(const Endpoints& endpoints, std::string_view part_name,
                                   const std::optional<PartResume>& resume) {
    HttpRequest r;
    r.url = join_url(endpoints.download_base, "/data/android/v1/" + percent_encode_path_segment(part_name));
    if (resume) {
        // Both ends of a range count: offset 100 with last 199 asks for 100 bytes as
        // "bytes=100-199", while no last gives the open "bytes=100-".
        r.headers.push_back({"Range", "bytes=" + std::to_string(resume->offset) + "-" +
                                          (resume->last ? std::to_string(*resume->last) : std::string())});
        // If-Range has a meaning only beside a Range header, so it is added only when resuming.
        if (!resume->validator.empty()) r.headers.push_back({"If-Range", resume->validator});
    }
    return r;
}

Result<std::optional<std::string>> fetch_part_content_length(platform::HttpClient& client,
                                                             const Endpoints& endpoints,
                                                             std::string_view part_name,
                                                             const std::function<bool()>& should_stop) {
    return client.head_header(game_data_part_request(endpoints, part_name), "Content-Length", should_stop);
}

Result<platform::StreamEnd> stream_game_data_part(platform::HttpClient& client, const Endpoints& endpoints,
                                                  std::string_view part_name,
                                                  const std::optional<PartResume>& resume,
                                                  const platform::StreamHandlers& handlers,
                                                  std::size_t receive_buffer_bytes) {
    HttpRequest request = game_data_part_request(endpoints, part_name, resume);
    // Set after the builder has run, so the HEAD request keeps the default buffer.
    request.receive_buffer_bytes = receive_buffer_bytes;
    return client.get_stream(request, handlers);
}

} // namespace launcher
