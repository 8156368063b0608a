#include "gamedata/part_transfer.h"

#include "core/part_ranges.h"
#include "gamedata/content_headers.h"
#include "gamedata/rate_limit.h"
#include "gamedata/retry_policy.h"

#include "gamedata/game_data_requests.h"
#include "platform/file_copy.h"
#include "platform/files.h"
#include "platform/log.h"

#include <fmt/format.h>

#include <algorithm>
#include <random>
#include <thread>

namespace launcher {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double random_unit() {
    thread_local std::mt19937_64 engine{std::random_device{}()};
    return std::uniform_real_distribution<double>(0.0, 1.0)(engine);
}

} // namespace

// What If-Range may carry: a strong ETag, else the Last-Modified date.
std::string validator_of(const platform::HttpResponse& head) {
    if (auto etag = head.header("ETag"); etag && !etag->empty() && !etag->starts_with("W/")) return *etag;
    return head.header("Last-Modified").value_or("");
}

// Whether a reply is of another version of the file than the part's stored validator: compared with
// the reply's validator of the same kind, when it has one (a host may stop sending one kind).
bool validator_differs(const std::string& stored, const platform::HttpResponse& head) {
    if (stored.empty()) return false;
    const bool etag = stored.starts_with('"');
    const auto theirs = etag ? head.header("ETag") : head.header("Last-Modified");
    if (!theirs || theirs->empty() || (etag && theirs->starts_with("W/"))) return false;
    return *theirs != stored;
}

SteadyTime RetryTime::now() const {
    return options.now ? options.now() : Clock::now();
}

double RetryTime::jitter() const {
    return options.jitter ? options.jitter() : random_unit();
}

void RetryTime::wait(std::chrono::milliseconds span, const std::function<bool()>& stop) const {
    if (span.count() <= 0) return;
    if (options.wait) return options.wait(span, stop);
    const auto until = Clock::now() + span;
    while (Clock::now() < until && !(stop && stop())) {
        std::this_thread::sleep_for(
            std::min<Clock::duration>(std::chrono::milliseconds(50), until - Clock::now()));
    }
}

std::optional<std::uint64_t> reported_part_size(platform::HttpClient& client, const Endpoints& endpoints,
                                                std::string_view part_name,
                                                const std::function<bool()>& should_stop,
                                                std::string* error) {
    auto header = fetch_part_content_length(client, endpoints, part_name, should_stop);
    if (!header && error) *error = header.error();
    if (!header || !header->has_value()) return std::nullopt;
    const auto size = parse_content_length(**header);
    // A size no part can have is a damaged reply: it would overflow the sums and the space check.
    if (!size || *size > MAX_PART_BYTES) return std::nullopt;
    return size;
}

std::uint64_t probe_part_size(platform::HttpClient& client, const Endpoints& endpoints,
                              std::string_view part_name, std::uint64_t fallback,
                              const std::function<bool()>& should_stop) {
    return reported_part_size(client, endpoints, part_name, should_stop).value_or(fallback);
}

std::uint64_t file_length_or_zero(const fs::path& path) {
    return platform::file_size_if_exists(path).value_or(0);
}

fs::path part_validator_path(const fs::path& part_file) {
    fs::path p = part_file;
    p += ".validator";
    return p;
}

void remove_part_file(const fs::path& part_file) {
    (void)platform::remove_file(part_file);
    (void)platform::remove_file(part_validator_path(part_file));
    (void)platform::remove_file(part_ranges_path(part_file));
}

PartAttempt fetch_part_once(platform::HttpClient& client, const Endpoints& endpoints, const PartToFetch& part,
                            std::uint64_t length_on_disk, const PartAttemptHooks& hooks) {
    PartAttempt attempt;
    attempt.part_bytes = length_on_disk;
    std::optional<platform::OutputFile> out;
    bool replied = false;
    bool stopped_on_purpose = false;
    bool whole_on_disk = false;
    std::uint64_t reply_start = 0; // where this reply's bytes begin in the file
    const fs::path& part_file = part.file;
    const fs::path validator_file = part_validator_path(part_file);
    const std::string url = game_data_part_request(endpoints, part.name).url;

    std::optional<PartResume> resume;
    if (length_on_disk > 0)
        resume = PartResume{length_on_disk, platform::read_file_text(validator_file).value_or("")};

    auto paused = [&] {
        if (hooks.on_poll) hooks.on_poll();
        return hooks.should_pause && hooks.should_pause();
    };
    // Bytes from elsewhere or from another version of the file: appending them would corrupt the
    // part, writing them at the start too. Bytes of another version empty the file, so the next
    // request asks for the whole part; bytes from elsewhere leave it as it is, so they never pass
    // for progress (a host that answers every range with the whole part runs into the limit).
    auto refuse_reply = [&](std::string why, bool other_version) {
        if (other_version) {
            (void)platform::OutputFile::open(part_file, platform::OutputFile::Mode::Truncate);
            std::error_code ec;
            fs::remove(validator_file, ec);
            attempt.part_bytes = 0;
        }
        attempt.end = PartAttemptEnd::RangeMismatch;
        attempt.error = fmt::format("{}: {}", url, why);
        stopped_on_purpose = true;
        return platform::StreamAction::Stop;
    };
    auto too_long = [&](std::uint64_t end) {
        attempt.end = PartAttemptEnd::TooLong;
        attempt.error =
            fmt::format("{}: the reply runs to byte {}, past the part's {} bytes", url, end, part.expected);
        stopped_on_purpose = true;
        return platform::StreamAction::Stop;
    };
    platform::StreamHandlers handlers;
    handlers.on_start = [&](const platform::HttpResponse& head) {
        replied = true;
        bool append = false;
        const auto length_header = head.header("Content-Length");
        const auto body_length = length_header ? parse_content_length(*length_header) : std::nullopt;
        if (head.status == 206) {
            const auto header = head.header("Content-Range");
            const auto range = header ? parse_content_range(*header) : std::nullopt;
            if (!range || !range->satisfied || range->first != length_on_disk) {
                return refuse_reply(fmt::format("asked for bytes from {}, got {}", length_on_disk,
                                                header ? *header : std::string("no Content-Range")),
                                    false);
            }
            if (resume && validator_differs(resume->validator, head))
                return refuse_reply(fmt::format("the file changed on the host (validator {}, was {})",
                                                validator_of(head), resume->validator),
                                    true);
            // Said up front: nothing of it is written.
            if (range->last >= part.expected) return too_long(range->last + 1);
            append = length_on_disk > 0;
        } else if (body_length && *body_length > part.expected) {
            return too_long(*body_length);
        }
        auto opened = platform::OutputFile::open(part_file, append ? platform::OutputFile::Mode::Append
                                                                   : platform::OutputFile::Mode::Truncate);
        if (!opened) {
            attempt.end = PartAttemptEnd::CannotOpen;
            attempt.error = opened.error();
            stopped_on_purpose = true;
            return platform::StreamAction::Stop;
        }
        out.emplace(std::move(*opened));
        if (!append) {
            // This reply starts the part: later resumes ask the host whether it is still the same file.
            const std::string validator = validator_of(head);
            std::error_code ec;
            if (validator.empty()) {
                fs::remove(validator_file, ec);
            } else {
                (void)platform::write_file_atomically(validator_file, validator);
            }
        }
        reply_start = append ? length_on_disk : 0;
        attempt.part_bytes = reply_start;
        if (hooks.on_reply) hooks.on_reply(attempt.part_bytes);
        return platform::StreamAction::Continue;
    };
    handlers.on_chunk = [&](std::span<const char> chunk) {
        // A body without a length that runs on past the part (an endless or a wrong one) is damaged:
        // none of it is kept, so it can never fill the disk.
        if (chunk.size() > part.expected - attempt.part_bytes) {
            const std::uint64_t end = attempt.part_bytes + chunk.size();
            (void)out->close();
            std::error_code ec;
            fs::resize_file(part_file, reply_start, ec);
            attempt.part_bytes = reply_start;
            return too_long(end);
        }
        if (auto w = out->write(chunk); !w) {
            attempt.end = PartAttemptEnd::DiskError;
            attempt.error = w.error();
            stopped_on_purpose = true;
            return platform::StreamAction::Stop;
        }
        attempt.part_bytes += chunk.size();
        if (hooks.on_written) hooks.on_written(attempt.part_bytes, chunk.size());
        // Checked before the next read: what has arrived is kept, the next run resumes after it.
        if (paused()) {
            attempt.end = PartAttemptEnd::Paused;
            stopped_on_purpose = true;
            return platform::StreamAction::Stop;
        }
        if (hooks.should_reconnect && hooks.should_reconnect()) {
            attempt.end = PartAttemptEnd::Reconnect;
            stopped_on_purpose = true;
            return platform::StreamAction::Stop;
        }
        return platform::StreamAction::Continue;
    };
    handlers.should_stop = paused;
    handlers.on_error_reply = [&](const platform::HttpResponse& head) {
        if (head.status == 429 || head.status == 503) {
            if (const auto value = head.header("Retry-After"))
                attempt.retry_after = parse_retry_after(*value, std::chrono::system_clock::now());
            return;
        }
        // Asked for the bytes after the end: the host's length says whether there are none left.
        if (head.status != 416 || length_on_disk == 0) return;
        const auto header = head.header("Content-Range");
        const auto range = header ? parse_content_range(*header) : std::nullopt;
        whole_on_disk = range && !range->satisfied && range->complete_length == length_on_disk;
    };

    auto result = stream_game_data_part(client, endpoints, part.name, resume, handlers, part.receive_buffer);
    if (out) {
        if (auto closed = out->close(); !closed && !stopped_on_purpose) {
            attempt.end = PartAttemptEnd::DiskError;
            attempt.error = closed.error();
            return attempt;
        }
    }
    if (stopped_on_purpose) return attempt;
    if (!result) {
        // A pause that cut the transfer short is a pause, whatever the client made of it.
        if (hooks.should_pause && hooks.should_pause()) {
            attempt.end = PartAttemptEnd::Paused;
        } else if (whole_on_disk) {
            attempt.end = PartAttemptEnd::WholeOnDisk;
        } else {
            attempt.end = replied ? PartAttemptEnd::ReadFailed : PartAttemptEnd::RequestFailed;
            attempt.error = result.error();
        }
        return attempt;
    }
    attempt.end = *result == platform::StreamEnd::Stopped ? PartAttemptEnd::Paused : PartAttemptEnd::Complete;
    return attempt;
}

std::string host_busy_status(std::chrono::seconds left, std::uint32_t attempts, std::uint32_t most) {
    return fmt::format("Host busy — retrying in {} s (retry {}/{})...", left.count(), attempts, most);
}

std::string reconnect_status(std::size_t number, std::uint32_t attempts, std::uint32_t most) {
    return fmt::format("Reconnecting Part {}/3 (retry {}/{})...", number, attempts, most);
}

PartOutcome fetch_part(platform::HttpClient& client, const Endpoints& endpoints, const GameDataTask& ctx,
                       const PartToFetch& part, const PartLoopRules& rules, const PartLoopHooks& hooks,
                       const GameDataOptions& options) {
    const RetryTime time{options};
    const std::function<bool()> pause = [&ctx] { return ctx.pause_requested(); };
    TokenBucket bucket;
    std::uint64_t part_bytes = file_length_or_zero(part.file);
    std::uint32_t attempts = 0;
    for (;;) {
        const std::uint64_t length = file_length_or_zero(part.file);
        if (length >= part.expected) return {PartEnd::Complete, length, {}};
        if (ctx.pause_requested()) return {PartEnd::Paused, part_bytes, {}};

        bool receiving = false;
        std::uint64_t current = 0;
        std::uint64_t since_publish = 0;
        auto clock = Clock::now();
        auto publish = [&](double seconds) {
            if (hooks.on_publish) hooks.on_publish(current, since_publish, seconds);
            clock = Clock::now();
            since_publish = 0;
        };
        // Also runs from the client's poll, so a stalled transfer still shows its last bytes.
        auto publish_when_due = [&] {
            if (!receiving) return;
            const double seconds = std::chrono::duration<double>(Clock::now() - clock).count();
            if (seconds > 0 && seconds >= std::chrono::duration<double>(options.publish_interval).count())
                publish(seconds);
        };
        PartToFetch request = part;
        request.receive_buffer = receive_buffer_for_rate(
            std::uint64_t{options.speed_limit ? options.speed_limit->load() : 0u} << 20);
        PartAttemptHooks attempt_hooks;
        attempt_hooks.should_pause = pause;
        // A socket sized for a lower limit would hold a raised (or lifted) one down until the part's
        // end: the request ends and the next one resumes with a buffer for the new limit.
        attempt_hooks.should_reconnect = [&] {
            if (request.receive_buffer == 0) return false;
            const std::size_t wanted = receive_buffer_for_rate(
                std::uint64_t{options.speed_limit ? options.speed_limit->load() : 0u} << 20);
            return wanted == 0 || wanted > request.receive_buffer;
        };
        attempt_hooks.on_reply = [&](std::uint64_t bytes) {
            receiving = true;
            current = bytes;
            since_publish = 0;
            publish(0.0);
        };
        attempt_hooks.on_written = [&](std::uint64_t bytes, std::size_t chunk) {
            current = bytes;
            since_publish += chunk;
            const std::uint64_t mb_s = options.speed_limit ? options.speed_limit->load() : 0;
            const auto hold = bucket.take(chunk, mb_s << 20, time.now());
            // Not reading on holds the host back too: the connection's window fills and it waits.
            if (hold.count() > 0) time.wait(std::chrono::ceil<std::chrono::milliseconds>(hold), pause);
            publish_when_due();
        };
        attempt_hooks.on_poll = publish_when_due;
        const PartAttempt attempt = fetch_part_once(client, endpoints, request, length, attempt_hooks);
        part_bytes = attempt.part_bytes;
        // Only a longer file is progress: a reply that started the part over and broke off before
        // the old length brought nothing, however many bytes it sent.
        const bool progressed = attempt.part_bytes > length;
        auto count_attempt = [&] { attempts = rules.data_resets_count && progressed ? 1 : attempts + 1; };
        auto retry = [&](PartRetry why, std::chrono::milliseconds base) {
            const auto delay = backoff_delay(Backoff{base, options.retry_cap}, attempts - 1, time.jitter());
            platform::log_warn(
                "{}: retry {} of {} in {} ms after: {}", part.name, attempts, rules.give_up_at - 1,
                std::chrono::duration_cast<std::chrono::milliseconds>(delay).count(), attempt.error);
            if (hooks.on_retry) hooks.on_retry(why, attempts, part_bytes, std::chrono::seconds(0));
            time.wait(delay, pause);
        };
        // A busy host's own word, told on the card every second of the wait.
        auto wait_as_asked = [&](std::uint64_t seconds) {
            const auto span = std::chrono::seconds(std::min<std::uint64_t>(seconds, RETRY_AFTER_CAP.count()));
            platform::log_warn("{}: the host is busy (Retry-After {} s): retry {} of {} in {} s after: {}",
                               part.name, seconds, attempts, rules.give_up_at - 1, span.count(),
                               attempt.error);
            for (auto left = span; left.count() > 0 && !ctx.pause_requested();
                 left -= std::chrono::seconds(1)) {
                if (hooks.on_retry) hooks.on_retry(PartRetry::HostBusy, attempts, part_bytes, left);
                time.wait(std::chrono::seconds(1), pause);
            }
        };

        switch (attempt.end) {
        case PartAttemptEnd::CannotOpen:
            return {PartEnd::CannotOpen, part_bytes, attempt.error};
        case PartAttemptEnd::DiskError:
            return {PartEnd::DiskError, part_bytes, attempt.error};
        case PartAttemptEnd::Paused:
            return {PartEnd::Paused, part_bytes, {}};
        case PartAttemptEnd::WholeOnDisk:
            return {PartEnd::Complete, part_bytes, {}};
        case PartAttemptEnd::Reconnect:
            continue;
        case PartAttemptEnd::RequestFailed:
        case PartAttemptEnd::RangeMismatch:
        case PartAttemptEnd::TooLong:
            // A reply for the wrong bytes brought nothing usable: it counts like a failed request.
            count_attempt();
            if (attempts >= rules.give_up_at) return {PartEnd::RequestsFailed, part_bytes, attempt.error};
            if (attempt.retry_after) {
                wait_as_asked(*attempt.retry_after);
            } else {
                retry(PartRetry::RequestFailed, options.retry_pause);
            }
            continue;
        case PartAttemptEnd::ReadFailed:
            count_attempt();
            if (attempts >= rules.give_up_at) return {PartEnd::ReadsFailed, part_bytes, attempt.error};
            retry(PartRetry::ReadFailed, options.retry_pause);
            continue;
        case PartAttemptEnd::Complete:
            if (!rules.retry_short_body || part.expected == 0 || part_bytes >= part.expected)
                return {PartEnd::Complete, part_bytes, {}};
            count_attempt();
            if (attempts >= rules.give_up_at) return {PartEnd::Complete, part_bytes, {}};
            time.wait(backoff_delay(Backoff{options.short_body_pause, options.retry_cap}, attempts - 1,
                                    time.jitter()),
                      pause);
            continue;
        }
    }
}

} // namespace launcher
