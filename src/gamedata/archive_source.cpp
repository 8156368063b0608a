/*
 * Presents an archive split into parts, some on disk and some only at the host, as one run of
 * bytes addressed by offset. Every read goes through pieces(), which cuts an archive range into
 * spans that each lie in one part. A span is then read from the part's file or requested with
 * fetch_part_range, which resumes after a broken reply until the span is whole, stopped or out of
 * attempts. The per-part on_disk flags steer read() between the two sources, and stop_using_disk()
 * turns them all off, so later reads go to the host.
 */
#include "gamedata/archive_source.h"

#include "gamedata/content_headers.h"
#include "gamedata/game_data_requests.h"
#include "gamedata/part_transfer.h"
#include "gamedata/rate_limit.h"
#include "gamedata/retry_policy.h"

#include <fmt/format.h>

#include <algorithm>
#include <thread>
#include <utility>

namespace launcher {

// Streams `length` bytes of one part, starting at `first`, into `sink` in order and without
// repeats. `got` counts what the sink has accepted, so a new request starts right behind it: for
// first 1000 and length 500, a reply that breaks after 200 bytes is followed by a request for
// 1200-1499. A zero length completes without a request.
RangeOutcome fetch_part_range(platform::HttpClient& client, const Endpoints& endpoints,
                              std::string_view part_name, std::uint64_t first, std::uint64_t length,
                              const ByteSink& sink, const RangeRetry& retry, const GameDataOptions& options) {
    const RetryTime time{options};
    TokenBucket bucket;
    std::uint64_t got = 0;
    // Counts failed requests over the whole range; a request that delivered some bytes before it
    // broke still adds one.
    std::uint32_t attempts = 0;
    const std::function<bool()> stop = [&retry] { return retry.should_stop && retry.should_stop(); };
    while (got < length) {
        if (stop()) return {RangeEnd::Stopped, {}};
        const std::uint64_t from = first + got;
        const std::uint64_t last = first + length - 1;
        std::uint64_t skip = 0; // bytes of a whole-file reply before the ones wanted
        std::optional<std::string> refused;
        std::optional<std::string> disk_error;
        std::optional<std::uint64_t> retry_after;
        platform::StreamHandlers handlers;
        handlers.on_start = [&](const platform::HttpResponse& head) {
            if (head.status != 206) {
                skip = from; // the whole part: read on only as far as needed
                return platform::StreamAction::Continue;
            }
            const auto header = head.header("Content-Range");
            const auto range = header ? parse_content_range(*header) : std::nullopt;
            // The reply must cover exactly the bytes asked for, because the sink is given no
            // offset and would take bytes from elsewhere as the next ones. A mismatch counts as a
            // failed attempt and is retried.
            if (!range || !range->satisfied || range->first != from || range->last != last) {
                refused = fmt::format("{}: asked for bytes {}-{}, got {}",
                                      game_data_part_request(endpoints, part_name).url, from, last,
                                      header ? *header : std::string("no Content-Range"));
                return platform::StreamAction::Stop;
            }
            return platform::StreamAction::Continue;
        };
        handlers.on_chunk = [&](std::span<const char> chunk) {
            const std::uint64_t received = chunk.size();
            // With from at 1200 and a whole-file reply in chunks of 1000, the first chunk is
            // dropped entirely and the second loses 200 bytes before the sink sees the rest.
            const std::size_t dropped = static_cast<std::size_t>(std::min<std::uint64_t>(skip, chunk.size()));
            skip -= dropped;
            chunk = chunk.subspan(dropped);
            const std::size_t take =
                static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), length - got));
            if (take > 0) {
                if (auto put = sink(chunk.first(take)); !put) {
                    disk_error = put.error();
                    return platform::StreamAction::Stop;
                }
                // Advanced only after the sink succeeded, since the next request's start is
                // derived from it.
                got += take;
            }
            // Everything asked for is here: what else the host would send is not read.
            if (got == length || stop()) return platform::StreamAction::Stop;
            // The limit is loaded again for each chunk, so a change applies in the middle of a
            // transfer. `received` was taken before the cut, so dropped bytes count towards the
            // rate too.
            const std::uint64_t mb_s = options.speed_limit ? options.speed_limit->load() : 0;
            if (const auto hold = bucket.take(received, mb_s << 20, time.now()); hold.count() > 0)
                time.wait(std::chrono::ceil<std::chrono::milliseconds>(hold));
            return platform::StreamAction::Continue;
        };
        handlers.should_stop = stop; // also while the host sends nothing
        handlers.on_error_reply = [&](const platform::HttpResponse& head) {
            if (head.status != 429 && head.status != 503) return;
            if (const auto value = head.header("Retry-After"))
                retry_after = parse_retry_after(*value, std::chrono::system_clock::now());
        };
        const std::uint64_t limit = options.speed_limit ? options.speed_limit->load() : 0;
        const auto result = stream_game_data_part(client, endpoints, part_name, PartResume{from, {}, last},
                                                  handlers, receive_buffer_for_rate(limit << 20));
        // The order matters. A disk error ends the range, as another request would not cure it.
        // Completeness is tested before `result`, because the handler itself stops the stream once
        // the last byte is in, and before stop(), so a finished range is reported as Complete.
        if (disk_error) return {RangeEnd::DiskError, *disk_error};
        if (got == length) break;
        if (stop()) return {RangeEnd::Stopped, {}};
        ++attempts;
        const std::string error =
            refused   ? *refused
            : !result ? result.error()
                      : fmt::format("{}: the reply ended {} bytes short",
                                    game_data_part_request(endpoints, part_name).url, length - got);
        // With a limit of 3, the third failed request ends the range, after two waits.
        if (attempts >= retry.attempt_limit) return {RangeEnd::RequestsFailed, error};
        if (retry_after) {
            const auto span =
                std::chrono::seconds(std::min<std::uint64_t>(*retry_after, RETRY_AFTER_CAP.count()));
            // The host's wait replaces the backoff and is capped. It is slept one second at a time
            // so that on_host_busy can show the time left; a value of 0 leads straight to the next
            // request.
            for (auto left = span; left.count() > 0 && !stop(); left -= std::chrono::seconds(1)) {
                if (retry.on_host_busy) retry.on_host_busy(left, attempts);
                time.wait(std::chrono::seconds(1), stop);
            }
        } else {
            if (retry.on_reconnect) retry.on_reconnect(part_name, attempts);
            // `attempts` is already 1 after the first failure, so the backoff counts from 0.
            time.wait(
                backoff_delay(Backoff{options.retry_pause, options.retry_cap}, attempts - 1, time.jitter()),
                stop);
        }
    }
    return {RangeEnd::Complete, {}};
}

ArchiveSource::ArchiveSource(std::vector<ArchivePart> parts, platform::HttpClient& client,
                             const Endpoints& endpoints, const GameDataOptions& options, RangeRetry retry)
    : parts_(std::move(parts)), open_(parts_.size()), client_(client), endpoints_(endpoints),
      options_(options), retry_(std::move(retry)) {
    // Each start is the sum of the sizes before it: parts of 100, 50 and 70 bytes start at 0, 100
    // and 150, and size_ ends at 220.
    for (const ArchivePart& part : parts_) {
        starts_.push_back(size_);
        size_ += part.size;
    }
}

// With parts of 100, 50 and 70 bytes, offset 90 and length 30 give 10 bytes at 90 of the first
// part and 20 bytes at 0 of the second. Empty parts yield no piece. Whatever lies beyond the last
// part is silently left out, so callers that need the full length must check the bounds first.
std::vector<ArchiveSource::Piece> ArchiveSource::pieces(std::uint64_t offset, std::uint64_t length) const {
    std::vector<Piece> out;
    for (std::size_t p = 0; p < parts_.size() && length > 0; ++p) {
        const std::uint64_t end = starts_[p] + parts_[p].size;
        if (offset >= end) continue;
        const std::uint64_t n = std::min(length, end - offset);
        out.push_back({p, offset - starts_[p], n});
        offset += n;
        length -= n;
    }
    return out;
}

bool ArchiveSource::on_disk(std::uint64_t offset, std::uint64_t length) const {
    // Written as a subtraction because offset + length could wrap around.
    if (offset > size_ || length > size_ - offset) return false;
    for (const Piece& piece : pieces(offset, length))
        if (!parts_[piece.part].on_disk) return false;
    return true;
}

// Opens a part's file at its first use and keeps it open for later reads. It does not look at the
// on_disk flags; the caller does. The count returned may be smaller than out.size().
Result<std::size_t> ArchiveSource::read_on_disk(std::uint64_t offset, std::span<char> out) {
    std::size_t done = 0;
    for (const Piece& piece : pieces(offset, out.size())) {
        std::optional<platform::InputFile>& file = open_[piece.part];
        if (!file) {
            auto opened = platform::InputFile::open(parts_[piece.part].file);
            if (!opened) return fail<std::size_t>(opened.error());
            file.emplace(std::move(*opened));
        }
        auto got = file->read_at(piece.inside, out.subspan(done, static_cast<std::size_t>(piece.length)));
        if (!got) return fail<std::size_t>(got.error());
        done += *got;
        if (*got < piece.length) break; // the file shrank: short data, which the decoder reports
    }
    return done;
}

// A stop comes back as the bare RANGE_STOPPED text, without the prefix that real failures get, so
// callers can tell it apart.
Result<Done> ArchiveSource::fetch(std::uint64_t offset, std::uint64_t length, const ByteSink& sink) {
    for (const Piece& piece : pieces(offset, length)) {
        const ArchivePart& part = parts_[piece.part];
        const RangeOutcome outcome = fetch_part_range(
            client_, endpoints_, part.name, piece.inside, piece.length,
            [&](std::span<const char> bytes) {
                fetched_ += bytes.size();
                return sink(bytes);
            },
            retry_, options_);
        if (outcome.end == RangeEnd::DiskError)
            return fail<Done>(fmt::format("Disk error: {}", outcome.error));
        if (outcome.end == RangeEnd::RequestsFailed)
            return fail<Done>(fmt::format("Repair failed ({}): {}", part.name, outcome.error));
        if (outcome.end == RangeEnd::Stopped) return fail<Done>(std::string(RANGE_STOPPED));
    }
    return Done{};
}

bool ArchiveSource::stop_using_disk() {
    bool any = false;
    // The exchange stands left of the || so that it runs for every part; the other way round, the
    // first hit would leave the remaining flags set.
    for (ArchivePart& part : parts_)
        any = std::exchange(part.on_disk, false) || any;
    for (auto& file : open_)
        file.reset();
    return any;
}

// Gathers a range in memory, even one that spans parts on disk and parts at the host. Unlike
// read_on_disk, it treats a short file as an error, so a successful result has exactly `length`
// bytes.
Result<std::string> ArchiveSource::read(std::uint64_t offset, std::uint64_t length) {
    if (offset > size_ || length > size_ - offset)
        return fail<std::string>(
            fmt::format("Invalid archive: bytes {}-{} lie beyond its end", offset, offset + length));
    std::string out;
    out.reserve(static_cast<std::size_t>(length));
    for (const Piece& piece : pieces(offset, length)) {
        // Back to an archive offset, which read_on_disk and fetch expect; they split it again and
        // find the same single piece.
        const std::uint64_t at = starts_[piece.part] + piece.inside;
        if (parts_[piece.part].on_disk) {
            const std::size_t before = out.size();
            out.resize(before + static_cast<std::size_t>(piece.length));
            auto got = read_on_disk(
                at, std::span<char>(out.data() + before, static_cast<std::size_t>(piece.length)));
            if (!got) return fail<std::string>(fmt::format("Disk error: {}", got.error()));
            if (*got < piece.length)
                return fail<std::string>(
                    fmt::format("Disk error: {} is shorter than it was", parts_[piece.part].name));
            continue;
        }
        auto fetched = fetch(at, piece.length, [&](std::span<const char> bytes) -> Result<Done> {
            out.append(bytes.data(), bytes.size());
            return Done{};
        });
        if (!fetched) return fail<std::string>(fetched.error());
    }
    return out;
}

} // namespace launcher
