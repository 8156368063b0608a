#pragma once
// The game archive as one run of bytes over its three parts, taken from the part files where they
// are on disk whole and from the host by closed byte ranges where they are not. A range that
// crosses a part boundary becomes one request per part.
#include "core/endpoints.h"
#include "gamedata/options.h"
#include "platform/file_copy.h"
#include "platform/http.h"
#include "platform/result.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace launcher {

// Receives fetched bytes in order; a failure (a disk error) stops the transfer.
using ByteSink = std::function<Result<Done>(std::span<const char> bytes)>;

enum class RangeEnd { Complete, RequestsFailed, DiskError, Stopped };

struct RangeOutcome {
    RangeEnd end = RangeEnd::Complete;
    std::string error; // the client's or the sink's text
};

struct RangeRetry {
    std::uint32_t attempt_limit = 11; // the failure with this count ends the range
    // Told every second of a wait a busy host asked for, with the whole seconds left.
    std::function<void(std::chrono::seconds left, std::uint32_t attempts)> on_host_busy;
    // Told as the wait before asking again begins, after a failed request or a broken transfer.
    std::function<void(std::string_view part_name, std::uint32_t attempts)> on_reconnect;
    // Polled before every request, during a transfer and during every wait; true ends the range.
    std::function<bool()> should_stop;
};

// Bytes [first, first + length) of one part from the host, handed to `sink` in order. A 206 must
// carry exactly those bytes; a host that ignores the range and sends the whole part (200) is read
// only up to the last byte needed, and the rest is never received. A broken or failed transfer is
// asked again for what is still missing, after the download's backoff or as long as a busy host
// asks; the options' speed limit holds for every chunk. A stop leaves what the sink was given.
RangeOutcome fetch_part_range(platform::HttpClient& client, const Endpoints& endpoints,
                              std::string_view part_name, std::uint64_t first, std::uint64_t length,
                              const ByteSink& sink, const RangeRetry& retry, const GameDataOptions& options);

inline constexpr std::string_view RANGE_STOPPED = "Stopped";

struct ArchivePart {
    std::string name; // on the host and in messages
    std::filesystem::path file;
    std::uint64_t size = 0; // the host's
    bool on_disk = false;   // the file is there with exactly that size
};

class ArchiveSource {
  public:
    ArchiveSource(std::vector<ArchivePart> parts, platform::HttpClient& client, const Endpoints& endpoints,
                  const GameDataOptions& options, RangeRetry retry);

    std::uint64_t size() const { return size_; }
    // Every byte of the range lies in parts on disk.
    bool on_disk(std::uint64_t offset, std::uint64_t length) const;
    // The range, from the parts on disk where they hold it and from the host elsewhere. Failures
    // come as the job's texts: "Repair failed ({part}): {error}", "Disk error: {error}", and
    // RANGE_STOPPED once the retry's should_stop turned true.
    Result<std::string> read(std::uint64_t offset, std::uint64_t length);
    // The range from the parts on disk only (the caller checked on_disk): up to out.size() bytes.
    Result<std::size_t> read_on_disk(std::uint64_t offset, std::span<char> out);
    // The range from the host only, handed to `sink` in order; failures as for read().
    Result<Done> fetch(std::uint64_t offset, std::uint64_t length, const ByteSink& sink);
    // From now on every byte comes from the host (the parts on disk proved to hold wrong bytes).
    // Whether any part had been read from disk.
    bool stop_using_disk();
    // Body bytes received from the host so far.
    std::uint64_t fetched_bytes() const { return fetched_; }

  private:
    struct Piece {
        std::size_t part;
        std::uint64_t inside; // offset in the part
        std::uint64_t length;
    };
    std::vector<Piece> pieces(std::uint64_t offset, std::uint64_t length) const;

    std::vector<ArchivePart> parts_;
    std::vector<std::uint64_t> starts_;
    std::vector<std::optional<platform::InputFile>> open_;
    std::uint64_t size_ = 0;
    std::uint64_t fetched_ = 0;
    platform::HttpClient& client_;
    const Endpoints& endpoints_;
    const GameDataOptions& options_;
    RangeRetry retry_;
};

} // namespace launcher
