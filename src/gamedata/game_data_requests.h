#pragma once
// The game-data requests to the download host and their time-outs. Jobs own the HttpClient (one
// per job) and pass it in.
#include "core/endpoints.h"
#include "platform/http.h"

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

} // namespace launcher
