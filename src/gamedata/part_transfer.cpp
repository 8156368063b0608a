#include "gamedata/part_transfer.h"

#include "platform/file_copy.h"
#include "platform/files.h"
#include "processes/web_service.h"

#include <fmt/format.h>

#include <charconv>

namespace launcher {

namespace fs = std::filesystem;

std::string part_url(const Endpoints& endpoints, std::string_view part_name) {
    return game_data_part_request(endpoints, part_name).url;
}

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

std::uint64_t probe_part_size(platform::HttpClient& client, const std::string& url, std::uint64_t fallback) {
    auto header = client.head_header(platform::HttpRequest{url, {}, {}, {}}, "Content-Length");
    if (!header || !header->has_value()) return fallback;
    return parse_content_length(**header).value_or(fallback);
}

std::uint64_t file_length_or_zero(const fs::path& path) {
    return platform::file_size_if_exists(path).value_or(0);
}

platform::HttpClient make_transfer_client(const TransferOptions& options) {
    return platform::HttpClient(platform::HttpClientOptions{options.connect_timeout, options.read_timeout});
}

PartAttempt fetch_part_once(platform::HttpClient& client, const std::string& url, const fs::path& part_file,
                            std::uint64_t length_on_disk, const PartAttemptHooks& hooks) {
    PartAttempt attempt;
    attempt.part_bytes = length_on_disk;
    std::optional<platform::OutputFile> out;
    bool replied = false;
    bool stopped_on_purpose = false;

    platform::HttpRequest request{url, {}, {}, {}};
    if (length_on_disk > 0) request.headers.push_back({"Range", fmt::format("bytes={}-", length_on_disk)});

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
                attempt.error = fmt::format("{}: asked for bytes from {}, got {}", url, length_on_disk,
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

    auto result = client.get_stream(request, handlers);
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

} // namespace launcher
