#include "gamedata/part_transfer.h"

#include "platform/file_copy.h"
#include "platform/files.h"
#include "processes/web_service.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <thread>

namespace launcher {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

std::optional<std::uint64_t> parse_digits(std::string_view s) {
    if (s.empty() || s.front() < '0' || s.front() > '9') return std::nullopt;
    std::uint64_t value = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
    return value;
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

std::optional<std::uint64_t> parse_content_length(std::string_view text) {
    text = trim(text);
    if (text.starts_with('+')) text.remove_prefix(1);
    return parse_digits(text);
}

std::optional<std::uint64_t> parse_content_range_start(std::string_view text) {
    text = trim(text);
    if (!text.starts_with("bytes")) return std::nullopt;
    text.remove_prefix(5);
    text = trim(text);
    auto dash = text.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    return parse_digits(text.substr(0, dash));
}

std::uint64_t probe_part_size(platform::HttpClient& client, const Endpoints& endpoints,
                              std::string_view part_name, std::uint64_t fallback) {
    auto header = fetch_part_content_length(client, endpoints, part_name);
    if (!header || !header->has_value()) return fallback;
    return parse_content_length(**header).value_or(fallback);
}

std::uint64_t file_length_or_zero(const fs::path& path) {
    return platform::file_size_if_exists(path).value_or(0);
}

PartAttempt fetch_part_once(platform::HttpClient& client, const Endpoints& endpoints,
                            std::string_view part_name, const fs::path& part_file,
                            std::uint64_t length_on_disk, const PartAttemptHooks& hooks) {
    PartAttempt attempt;
    attempt.part_bytes = length_on_disk;
    std::optional<platform::OutputFile> out;
    bool replied = false;
    bool stopped_on_purpose = false;

    auto paused = [&] { return hooks.should_pause && hooks.should_pause(); };
    platform::StreamHandlers handlers;
    handlers.on_start = [&](const platform::HttpResponse& head) {
        replied = true;
        bool resume = false;
        if (head.status == 206) {
            const auto header = head.header("Content-Range");
            const auto start = header ? parse_content_range_start(*header) : std::nullopt;
            if (!start || *start != length_on_disk) {
                // Bytes from elsewhere: appending them would corrupt the part, writing them at the
                // start too. Empty the file so the next request asks for the whole part.
                (void)platform::OutputFile::open(part_file, platform::OutputFile::Mode::Truncate);
                attempt.end = PartAttemptEnd::RangeMismatch;
                attempt.error = fmt::format("{}: asked for bytes from {}, got {}",
                                            game_data_part_request(endpoints, part_name).url, length_on_disk,
                                            header ? *header : std::string("no Content-Range"));
                attempt.part_bytes = 0;
                stopped_on_purpose = true;
                return platform::StreamAction::Stop;
            }
            resume = length_on_disk > 0;
        }
        auto opened = platform::OutputFile::open(part_file, resume ? platform::OutputFile::Mode::Append
                                                                   : platform::OutputFile::Mode::Truncate);
        if (!opened) {
            attempt.end = PartAttemptEnd::CannotOpen;
            attempt.error = opened.error();
            stopped_on_purpose = true;
            return platform::StreamAction::Stop;
        }
        out.emplace(std::move(*opened));
        attempt.part_bytes = resume ? length_on_disk : 0;
        if (hooks.on_reply) hooks.on_reply();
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

    const std::optional<std::uint64_t> offset =
        length_on_disk > 0 ? std::optional<std::uint64_t>(length_on_disk) : std::nullopt;
    auto result = stream_game_data_part(client, endpoints, part_name, offset, handlers);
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
        if (paused()) {
            attempt.end = PartAttemptEnd::Paused;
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

        bool got_data = false;
        std::uint64_t since_publish = 0;
        auto clock = Clock::now();
        PartAttemptHooks attempt_hooks;
        attempt_hooks.should_pause = [&ctx] { return ctx.pause_requested(); };
        attempt_hooks.on_reply = [&] {
            since_publish = 0;
            clock = Clock::now();
        };
        attempt_hooks.on_written = [&](std::uint64_t bytes, std::size_t chunk) {
            got_data = true;
            since_publish += chunk;
            const double seconds = std::chrono::duration<double>(Clock::now() - clock).count();
            if (seconds > 0 && seconds >= std::chrono::duration<double>(options.publish_interval).count()) {
                if (hooks.on_publish) hooks.on_publish(bytes, since_publish, seconds);
                clock = Clock::now();
                since_publish = 0;
            }
        };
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
