#include "gamedata/part_transfer.h"

#include "gamedata/content_headers.h"

#include "platform/file_copy.h"
#include "platform/files.h"
#include "processes/web_service.h"

#include <fmt/format.h>

#include <algorithm>
#include <thread>

namespace launcher {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// What If-Range may carry: a strong ETag, else the Last-Modified date.
std::string validator_of(const platform::HttpResponse& head) {
    if (auto etag = head.header("ETag"); etag && !etag->empty() && !etag->starts_with("W/")) return *etag;
    return head.header("Last-Modified").value_or("");
}

// Waits out a retry pause; a pause request cuts it short (the loop then takes the pause exit).
void retry_sleep(const JobContext& ctx, std::chrono::milliseconds span) {
    const auto until = Clock::now() + span;
    while (Clock::now() < until && !ctx.pause_requested()) {
        std::this_thread::sleep_for(
            std::min<Clock::duration>(std::chrono::milliseconds(50), until - Clock::now()));
    }
}

} // namespace

std::uint64_t probe_part_size(platform::HttpClient& client, const Endpoints& endpoints,
                              std::string_view part_name, std::uint64_t fallback,
                              const std::function<bool()>& should_stop) {
    auto header = fetch_part_content_length(client, endpoints, part_name, should_stop);
    if (!header || !header->has_value()) return fallback;
    return parse_content_length(**header).value_or(fallback);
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
}

PartAttempt fetch_part_once(platform::HttpClient& client, const Endpoints& endpoints,
                            std::string_view part_name, const fs::path& part_file,
                            std::uint64_t length_on_disk, const PartAttemptHooks& hooks) {
    PartAttempt attempt;
    attempt.part_bytes = length_on_disk;
    std::optional<platform::OutputFile> out;
    bool replied = false;
    bool stopped_on_purpose = false;
    bool whole_on_disk = false;
    const fs::path validator_file = part_validator_path(part_file);

    std::optional<PartResume> resume;
    if (length_on_disk > 0)
        resume = PartResume{length_on_disk, platform::read_file_text(validator_file).value_or("")};

    auto paused = [&] {
        if (hooks.on_poll) hooks.on_poll();
        return hooks.should_pause && hooks.should_pause();
    };
    platform::StreamHandlers handlers;
    handlers.on_start = [&](const platform::HttpResponse& head) {
        replied = true;
        bool append = false;
        if (head.status == 206) {
            const auto header = head.header("Content-Range");
            const auto range = header ? parse_content_range(*header) : std::nullopt;
            if (!range || !range->satisfied || range->first != length_on_disk) {
                // Bytes from elsewhere: appending them would corrupt the part, writing them at the
                // start too. Empty the file so the next request asks for the whole part.
                (void)platform::OutputFile::open(part_file, platform::OutputFile::Mode::Truncate);
                std::error_code ec;
                fs::remove(validator_file, ec);
                attempt.end = PartAttemptEnd::RangeMismatch;
                attempt.error = fmt::format("{}: asked for bytes from {}, got {}",
                                            game_data_part_request(endpoints, part_name).url, length_on_disk,
                                            header ? *header : std::string("no Content-Range"));
                attempt.part_bytes = 0;
                stopped_on_purpose = true;
                return platform::StreamAction::Stop;
            }
            append = length_on_disk > 0;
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
        attempt.part_bytes = append ? length_on_disk : 0;
        if (hooks.on_reply) hooks.on_reply(attempt.part_bytes);
        return platform::StreamAction::Continue;
    };
    handlers.on_chunk = [&](std::span<const char> chunk) {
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
        return platform::StreamAction::Continue;
    };
    handlers.should_stop = paused;
    handlers.on_error_reply = [&](const platform::HttpResponse& head) {
        // Asked for the bytes after the end: the host's length says whether there are none left.
        if (head.status != 416 || length_on_disk == 0) return;
        const auto header = head.header("Content-Range");
        const auto range = header ? parse_content_range(*header) : std::nullopt;
        whole_on_disk = range && !range->satisfied && range->complete_length == length_on_disk;
    };

    auto result = stream_game_data_part(client, endpoints, part_name, resume, handlers);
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

PartOutcome fetch_part(platform::HttpClient& client, const Endpoints& endpoints, const JobContext& ctx,
                       const PartToFetch& part, const PartLoopRules& rules, const PartLoopHooks& hooks,
                       const GameDataOptions& options) {
    std::uint64_t part_bytes = file_length_or_zero(part.file);
    std::uint32_t attempts = 0;
    for (;;) {
        const std::uint64_t length = file_length_or_zero(part.file);
        if (length >= part.expected) return {PartEnd::Complete, length, {}};
        if (ctx.pause_requested()) return {PartEnd::Paused, part_bytes, {}};

        bool receiving = false;
        bool got_data = false;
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
        PartAttemptHooks attempt_hooks;
        attempt_hooks.should_pause = [&ctx] { return ctx.pause_requested(); };
        attempt_hooks.on_reply = [&](std::uint64_t bytes) {
            receiving = true;
            current = bytes;
            since_publish = 0;
            publish(0.0);
        };
        attempt_hooks.on_written = [&](std::uint64_t bytes, std::size_t chunk) {
            got_data = true;
            current = bytes;
            since_publish += chunk;
            publish_when_due();
        };
        attempt_hooks.on_poll = publish_when_due;
        const PartAttempt attempt =
            fetch_part_once(client, endpoints, part.name, part.file, length, attempt_hooks);
        part_bytes = attempt.part_bytes;
        // An attempt that brought data counts as the first of a new run where the rules say so.
        auto count_attempt = [&] { attempts = rules.data_resets_count && got_data ? 1 : attempts + 1; };
        auto retry = [&](PartRetry why) {
            if (hooks.on_retry) hooks.on_retry(why, attempts, part_bytes);
            retry_sleep(ctx, options.retry_pause);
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
        case PartAttemptEnd::RequestFailed:
        case PartAttemptEnd::RangeMismatch:
            // A reply for the wrong bytes brought nothing usable: it counts like a failed request.
            count_attempt();
            if (attempts >= rules.give_up_at) return {PartEnd::RequestsFailed, part_bytes, attempt.error};
            retry(PartRetry::RequestFailed);
            continue;
        case PartAttemptEnd::ReadFailed:
            count_attempt();
            if (attempts >= rules.give_up_at) return {PartEnd::ReadsFailed, part_bytes, attempt.error};
            retry(PartRetry::ReadFailed);
            continue;
        case PartAttemptEnd::Complete:
            if (!rules.retry_short_body || part.expected == 0 || part_bytes >= part.expected)
                return {PartEnd::Complete, part_bytes, {}};
            count_attempt();
            if (attempts >= rules.give_up_at) return {PartEnd::Complete, part_bytes, {}};
            retry_sleep(ctx, options.short_body_pause);
            continue;
        }
    }
}

} // namespace launcher
