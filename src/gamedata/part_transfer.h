#pragma once
// What the download and the repair jobs share: the size probe, one ranged GET of a part written
// straight into its file, and the attempt loop around it that resumes, retries and gives up.
#include "core/endpoints.h"
#include "core/game_data_task.h"
#include "gamedata/options.h"
#include "platform/http.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace launcher {

// The host's size of a part from a HEAD request, or `fallback` when it does not say or
// `should_stop` ended the request.
std::uint64_t probe_part_size(platform::HttpClient& client, const Endpoints& endpoints,
                              std::string_view part_name, std::uint64_t fallback,
                              const std::function<bool()>& should_stop = {});

// The same, nothing where the host did not say (and the request's error text in `error` where it
// failed).
std::optional<std::uint64_t> reported_part_size(platform::HttpClient& client, const Endpoints& endpoints,
                                                std::string_view part_name,
                                                const std::function<bool()>& should_stop = {},
                                                std::string* error = nullptr);

std::uint64_t file_length_or_zero(const std::filesystem::path& path);

// a + b, or the largest value where that would wrap: sizes from outside are summed with it.
inline std::uint64_t add_sizes(std::uint64_t a, std::uint64_t b) {
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

// Beside each part file: the validator (ETag, else Last-Modified) of the reply that started it,
// sent as If-Range when the part is resumed.
std::filesystem::path part_validator_path(const std::filesystem::path& part_file);
// Deletes a part file, its validator and its range map (errors ignored).
void remove_part_file(const std::filesystem::path& part_file);

// What If-Range may carry from a reply: a strong ETag, else the Last-Modified date; empty: none.
std::string validator_of(const platform::HttpResponse& head);
// Whether a reply is of another version of the file than the stored validator (compared with the
// reply's validator of the same kind, when it has one).
bool validator_differs(const std::string& stored, const platform::HttpResponse& head);

// No part is taken to be larger than this: a size beyond it is a damaged reply, not a part.
inline constexpr std::uint64_t MAX_PART_BYTES = std::uint64_t{64} << 30;

struct PartToFetch {
    std::string name; // on the host and in messages
    std::filesystem::path file;
    std::uint64_t expected = 0;     // the host's size, or the default; the file never grows past it
    std::size_t receive_buffer = 0; // the GET's socket receive buffer (0: the system's)
};

// How one GET of a part ended.
enum class PartAttemptEnd {
    RequestFailed, // no reply (connect, time-out, status >= 400)
    ReadFailed,    // the body broke off
    Complete,      // the body ended cleanly (maybe short)
    Paused,        // should_pause turned true
    CannotOpen,    // the part file could not be opened for writing
    DiskError,     // a received chunk could not be written
    // A 206 for other bytes than asked for (nothing written, the file as it was), or for another
    // version of the file than the one on disk (its validator differs: the file was emptied).
    RangeMismatch,
    // The reply announced or sent more than the part's expected size: what it wrote was taken back.
    TooLong,
    WholeOnDisk, // a 416 whose length is the file's: the part was complete already
    Reconnect,   // should_reconnect turned true: what arrived is kept, the next request resumes
};

struct PartAttempt {
    PartAttemptEnd end = PartAttemptEnd::RequestFailed;
    std::string error;            // the client's or the system's text
    std::uint64_t part_bytes = 0; // the part's byte count afterwards
    // A 429 or 503 said when to come back, in seconds (uncapped).
    std::optional<std::uint64_t> retry_after;
};

struct PartAttemptHooks {
    std::function<bool()> should_pause;                     // may be empty
    std::function<void(std::uint64_t part_bytes)> on_reply; // a reply arrived and the file is open
    std::function<void(std::uint64_t part_bytes, std::size_t chunk)> on_written; // after each chunk
    std::function<void()> on_poll;          // at least every POLL_INTERVAL, also while nothing arrives
    std::function<bool()> should_reconnect; // after each chunk; may be empty
};

// One GET of the part into its file, asking for the bytes from `length_on_disk` on when above 0
// (with the part's validator as If-Range). The reply is appended only when it is a 206 that starts
// exactly there and carries the validator the part began with; any other reply starts the file over
// and keeps its validator, except a 206 for another offset or another version of the file, which is
// never written (it would corrupt the part). Nothing of a reply that would take the file past the
// expected size is kept.
PartAttempt fetch_part_once(platform::HttpClient& client, const Endpoints& endpoints, const PartToFetch& part,
                            std::uint64_t length_on_disk, const PartAttemptHooks& hooks);

// What sets the download's attempt loop apart from the repair's.
struct PartLoopRules {
    std::uint32_t give_up_at = 16; // the attempt that fails with this count ends the part
    bool data_resets_count = true; // a chunk received sets the count back to 1
    bool retry_short_body = true;  // a body that ended below the expected size is asked for again
};

enum class PartRetry { RequestFailed, ReadFailed, HostBusy };

struct PartLoopHooks {
    // Before a retry pause, with the count of attempts so far. A host that is busy and said for how
    // long is told again every second of the wait, with the whole seconds left.
    std::function<void(PartRetry why, std::uint32_t attempts, std::uint64_t part_bytes,
                       std::chrono::seconds left)>
        on_retry;
    // While a reply is being received: at once when it starts (0 seconds), then whenever the publish
    // interval has passed, whether or not bytes came meanwhile.
    std::function<void(std::uint64_t part_bytes, std::uint64_t since_publish, double seconds)> on_publish;
};

// The options' clock, waits and chance, with the real ones where a test gave none: every loop that
// retries a transfer waits through it.
struct RetryTime {
    const GameDataOptions& options;

    SteadyTime now() const;
    double jitter() const;
    // Waits `span`, ending early once `stop` (may be empty) turns true.
    void wait(std::chrono::milliseconds span, const std::function<bool()>& stop = {}) const;
};

// "Host busy — retrying in {} s (retry {}/{})...": the card's line while a busy host's wait runs.
std::string host_busy_status(std::chrono::seconds left, std::uint32_t attempts, std::uint32_t most);
// "Reconnecting Part {}/3 (retry {}/{})...": the card's line while the wait after a failed request
// for part `number` (from 1) runs.
std::string reconnect_status(std::size_t number, std::uint32_t attempts, std::uint32_t most);

enum class PartEnd { Complete, Paused, CannotOpen, DiskError, RequestsFailed, ReadsFailed };

struct PartOutcome {
    PartEnd end = PartEnd::Complete;
    std::uint64_t part_bytes = 0;
    std::string error; // the last attempt's text for the failures
};

// Fetches the part until its file holds the expected size, resuming from what is on disk. Complete
// also covers a part accepted short (the repair takes any clean end; the download gives up asking
// after `give_up_at` empty replies in a row). An attempt counts as bringing data only when the file
// ends it longer than it began it, so a host that ignores the range and breaks off before the old
// length runs into the limit. Retries wait by the options' backoff, or as long as a busy host asks
// (up to RETRY_AFTER_CAP); the speed limit is applied to every chunk. A pause request is honoured
// before every request, during a transfer and during any wait.
PartOutcome fetch_part(platform::HttpClient& client, const Endpoints& endpoints, const GameDataTask& ctx,
                       const PartToFetch& part, const PartLoopRules& rules, const PartLoopHooks& hooks,
                       const GameDataOptions& options);

} // namespace launcher
