#pragma once
// What the download and the repair jobs share: where the parts live on the host, the size probe,
// and one ranged GET of a part written straight into its file.
#include "core/endpoints.h"
#include "platform/http.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace launcher {

// Timings of the game-data transfers; the defaults are the product's, tests shrink them.
struct TransferOptions {
    std::chrono::milliseconds connect_timeout{15000};
    std::chrono::milliseconds read_timeout{45000}; // no byte for this long
    std::chrono::milliseconds retry_pause{2000};
    std::chrono::milliseconds short_body_pause{1000}; // a body that ended early without an error
    std::chrono::milliseconds publish_interval{250};
};

inline constexpr std::size_t PART_READ_BUFFER_BYTES = 262144;

// "<download base>/data/android/v1/" followed by the part's name (the web-service client's address).
std::string part_url(const Endpoints& endpoints, std::string_view part_name);

// An unsigned 64-bit decimal, an optional leading "+" allowed; nothing for anything else.
std::optional<std::uint64_t> parse_content_length(std::string_view text);
// The first number of "bytes START-END/TOTAL".
std::optional<std::uint64_t> parse_content_range_start(std::string_view text);

// The host's size of a part from a HEAD request, or `fallback` when it does not say.
std::uint64_t probe_part_size(platform::HttpClient& client, const std::string& url, std::uint64_t fallback);

std::uint64_t file_length_or_zero(const std::filesystem::path& path);

platform::HttpClient make_transfer_client(const TransferOptions& options);

// How one GET of a part ended.
enum class PartAttemptEnd {
    RequestFailed, // no reply (connect, time-out, status >= 400)
    ReadFailed,    // the body broke off
    Complete,      // the body ended cleanly (maybe short)
    Paused,        // should_pause turned true
    CannotOpen,    // the part file could not be opened for writing
    DiskError,     // a received chunk could not be written
    RangeMismatch, // a 206 for other bytes than asked for: the file was emptied, nothing written
};

struct PartAttempt {
    PartAttemptEnd end = PartAttemptEnd::RequestFailed;
    std::string error;            // the client's or the system's text
    std::uint64_t part_bytes = 0; // the part's byte count afterwards
};

struct PartAttemptHooks {
    std::function<bool()> should_pause; // may be empty
    std::function<void()> on_reply;     // a reply arrived and the file is open
    std::function<void(std::uint64_t part_bytes, std::size_t chunk)> on_written; // after each chunk
};

// One GET of `url` into `part_file`, asking for the bytes from `length_on_disk` on when above 0.
// The reply is appended only when it is a 206 that starts exactly there; any other reply starts the
// file over, except a 206 for another offset, which is never written (it would corrupt the part).
PartAttempt fetch_part_once(platform::HttpClient& client, const std::string& url,
                            const std::filesystem::path& part_file, std::uint64_t length_on_disk,
                            const PartAttemptHooks& hooks);

} // namespace launcher
