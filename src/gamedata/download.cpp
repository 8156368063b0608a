#include "gamedata/download.h"

#include "core/game_data_files.h"
#include "core/install_paths.h"
#include "core/part_ranges.h"
#include "gamedata/archive.h"
#include "gamedata/part_transfer.h"
#include "gamedata/range_fetch.h"
#include "gamedata/retry_policy.h"
#include "platform/files.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <functional>
#include <system_error>

namespace launcher {

namespace fs = std::filesystem;

std::string transfer_status(std::uint64_t done, std::uint64_t total, double speed_mb_s, bool arriving,
                            std::uint32_t limit_mb_s) {
    std::string speed = "—";
    if (speed_mb_s >= 0.05 || (speed_mb_s >= 0 && !arriving)) {
        speed = fmt::format("{:.1f}", speed_mb_s);
    } else if (speed_mb_s >= 0) {
        speed = "<0.1"; // never 0.0 while bytes arrive
    }
    std::string line = fmt::format("{} / {} MB  •  {} MB/s", done >> 20, total >> 20, speed);
    if (limit_mb_s > 0) line += fmt::format(" · limit {}", limit_mb_s);
    return line;
}

namespace {

// The last request met a host that is down or busy, worth asking again later; not one whose answer
// will not change (a HEAD refused, a file not found).
bool host_unavailable(const platform::HttpClient& client) {
    switch (client.last_failure()) {
    case platform::HttpFailure::Refused:
    case platform::HttpFailure::Dropped:
    case platform::HttpFailure::TimedOut:
        return true;
    case platform::HttpFailure::Status:
        return client.last_status() == 429 || client.last_status() == 503;
    default:
        return false;
    }
}

// Before one connection takes a part again: the file keeps only its bytes from 0 without a gap,
// which is what that connection resumes from.
void keep_written_prefix(const fs::path& part_file) {
    const PartRanges ranges = part_on_disk(part_file);
    if (!platform::file_size_if_exists(part_file)) return;
    std::error_code ec;
    const std::uint64_t prefix = written_prefix(ranges);
    if (platform::file_size_if_exists(part_file).value_or(0) != prefix)
        fs::resize_file(part_file, prefix, ec);
    (void)platform::remove_file(part_ranges_path(part_file));
}

} // namespace

void download_game_data(const fs::path& install_root, const GameDataTask& ctx, const Endpoints& endpoints,
                        const GameDataOptions& options) {
    const fs::path downloads = downloads_dir(install_root);
    // The bar starts from what this download has on disk, not from where an earlier job left it.
    std::uint64_t on_disk = 0;
    for (std::string_view name : PART_NAMES)
        on_disk = add_sizes(on_disk, written_bytes(part_on_disk(downloads / name)));
    const auto fraction = [](std::uint64_t done, std::uint64_t of) {
        return of == 0 ? 0.0f : std::min(1.0f, static_cast<float>(done) / static_cast<float>(of));
    };
    ctx.publish([&](GameDataState& s) {
        s.phase = GameDataPhase::downloading();
        s.status = "Connecting to " + host_of_url(endpoints.download_base) + "...";
        s.done_bytes = on_disk;
        s.progress = fraction(on_disk, s.total_bytes);
        s.speed_mb_s = 0.0;
    });

    std::error_code ec;
    fs::create_directories(downloads, ec); // a failure shows up as "Cannot write ..."
    if (auto read_only = read_only_game_folder(downloads)) return ctx.fail(*read_only);
    platform::HttpClient client(options.client);

    // A pause during the probe ends the HEAD under way; the parts not yet asked keep their defaults
    // and the pause is taken before the first request for data.
    const std::function<bool()> paused = [&ctx] { return ctx.pause_requested(); };
    std::array<std::uint64_t, 3> expected = DEFAULT_PART_SIZES;
    bool sizes_known = true; // every size from the host: the parts can go by ranges
    std::uint64_t total = 0;
    std::uint64_t missing = 0; // bytes still to fetch
    // While the host is down or busy, a size is asked again under the download's backoff, one request
    // at a time: a start during an outage still learns every size and gets its pool of connections.
    // Once the host answers after such a wait, each further request is a step of the come-back.
    const RetryTime time{options};
    HostPace sizes_pace = start_pace(1, 1, false, time.now(), time.jitter());
    bool met_outage = false;
    for (std::size_t i = 0; i < PART_NAMES.size(); ++i) {
        std::optional<std::uint64_t> reported;
        if (met_outage) time.wait(come_back_step(sizes_pace, time.jitter()), paused);
        while (!ctx.pause_requested()) {
            std::string error;
            reported = reported_part_size(client, endpoints, PART_NAMES[i], paused, &error);
            if (reported || !host_unavailable(client)) break;
            HostFault fault;
            fault.backoff = {options.retry_pause, options.retry_cap};
            const FaultWait wait = pace_fault(sizes_pace, fault, time.now(), time.jitter());
            if (sizes_pace.attempts > MAX_RETRIES)
                return ctx.fail(fmt::format("Download failed ({}): {}", PART_NAMES[i], error));
            met_outage = true;
            ctx.publish([&](GameDataState& s) {
                s.status = reconnect_status(i + 1, sizes_pace.attempts, MAX_RETRIES);
            });
            time.wait(wait.delay, paused);
        }
        if (met_outage && reported)
            ctx.publish([&](GameDataState& s) {
                s.status = "Connecting to " + host_of_url(endpoints.download_base) + "...";
            });
        sizes_known = sizes_known && reported.has_value();
        expected[i] = reported.value_or(DEFAULT_PART_SIZES[i]);
        total = add_sizes(total, expected[i]);
        missing = add_sizes(
            missing,
            expected[i] - std::min(expected[i], written_bytes(part_on_disk(downloads / PART_NAMES[i]))));
    }
    ctx.publish([&](GameDataState& s) {
        s.total_known = true;
        s.total_bytes = total;
        s.done_bytes = total - missing;
        s.progress = fraction(s.done_bytes, total);
    });
    // The extraction that follows needs room too: at least the archive's size again (its central
    // directory gives the exact figure only once the parts are here, and the extraction checks it).
    if (auto shortage = disk_space_shortage(options, downloads, add_sizes(missing, total)))
        return ctx.fail(*shortage);

    bool one_connection = !sizes_known || !options.ranged;
    if (!one_connection && missing > 0) {
        std::vector<RangedPart> parts;
        for (std::size_t i = 0; i < PART_NAMES.size(); ++i)
            parts.push_back({std::string(PART_NAMES[i]), downloads / PART_NAMES[i], expected[i]});
        RangedHooks hooks;
        hooks.on_progress = [&](const RangedProgress& p) {
            const std::uint32_t limit = options.speed_limit ? options.speed_limit->load() : 0;
            ctx.publish([&](GameDataState& s) {
                s.done_bytes = p.done_bytes;
                s.progress = fraction(p.done_bytes, total);
                s.speed_mb_s = std::max(0.0, p.speed_mb_s);
                s.status = transfer_status(p.done_bytes, total, p.speed_mb_s, p.arriving, limit);
            });
        };
        hooks.on_retry = [&](PartRetry why, std::size_t part, std::uint32_t attempts, std::uint64_t done,
                             std::chrono::seconds left) {
            ctx.publish([&](GameDataState& s) {
                s.done_bytes = done;
                s.progress = fraction(done, total);
                switch (why) {
                case PartRetry::RequestFailed:
                    s.status = fmt::format("Reconnecting Part {}/3 (retry {}/{})...", part + 1, attempts,
                                           MAX_RETRIES);
                    break;
                case PartRetry::ReadFailed:
                    s.status = fmt::format("Resuming Part {}/3 ({} MB saved, retry {}/{})...", part + 1,
                                           done >> 20, attempts, MAX_RETRIES);
                    break;
                case PartRetry::HostBusy:
                    s.status = host_busy_status(left, attempts, MAX_RETRIES);
                    break;
                }
            });
        };
        RangedRules rules;
        rules.met_outage = met_outage;
        rules.outage_ceiling = sizes_pace.outage_ceiling;
        const RangedOutcome outcome = fetch_parts_by_ranges(endpoints, parts, ctx, options, hooks, rules);
        const std::string& name = parts[std::min(outcome.part, parts.size() - 1)].name;
        switch (outcome.end) {
        case RangedEnd::Complete:
            break;
        case RangedEnd::Paused: {
            std::uint64_t done = 0;
            for (const auto& part : parts)
                done = add_sizes(done, written_bytes(part_on_disk(part.file)));
            ctx.publish([&](GameDataState& s) {
                s.done_bytes = done;
                s.progress = fraction(done, total);
                s.phase = GameDataPhase::paused();
                s.speed_mb_s = 0.0;
                s.status = fmt::format("Paused: {} / {} MB", done >> 20, total >> 20);
            });
            return;
        }
        case RangedEnd::CannotOpen:
            return ctx.fail(fmt::format("Cannot write {}: {}", name, outcome.error));
        case RangedEnd::DiskError:
            return ctx.fail(fmt::format("Disk error: {}", outcome.error));
        case RangedEnd::RequestsFailed:
            return ctx.fail(fmt::format("Download failed ({}): {}", name, outcome.error));
        case RangedEnd::ReadsFailed:
            return ctx.fail(fmt::format("Network error: {}", outcome.error));
        case RangedEnd::Changed:
        case RangedEnd::NoRanges:
            // Another version of the file, or a host that sent it whole instead (which one connection
            // would have written over the part): what is on disk of that part is of no use.
            remove_part_file(parts[outcome.part].file);
            one_connection = true;
            break;
        }
    }
    if (one_connection) {
        for (std::string_view name : PART_NAMES)
            keep_written_prefix(downloads / name);
    }

    std::uint64_t before = 0; // bytes of the parts already done
    // Every status of the transfer carries the byte count with it, so the bar never lags the text.
    auto show = [&](std::uint64_t part_bytes, GameDataState& s) {
        s.done_bytes = before + part_bytes;
        s.progress = fraction(s.done_bytes, total);
    };
    const PartLoopRules rules{MAX_RETRIES + 1, true, true};
    for (std::size_t i = 0; i < PART_NAMES.size(); ++i) {
        const std::size_t number = i + 1;
        const PartToFetch part{std::string(PART_NAMES[i]), downloads / PART_NAMES[i], expected[i]};
        PartLoopHooks hooks;
        hooks.on_retry = [&](PartRetry why, std::uint32_t attempts, std::uint64_t part_bytes,
                             std::chrono::seconds left) {
            ctx.publish([&](GameDataState& s) {
                show(part_bytes, s);
                switch (why) {
                case PartRetry::RequestFailed:
                    s.status = reconnect_status(number, attempts, MAX_RETRIES);
                    break;
                case PartRetry::ReadFailed:
                    s.status = fmt::format("Resuming Part {}/3 ({} MB saved, retry {}/{})...", number,
                                           (before + part_bytes) >> 20, attempts, MAX_RETRIES);
                    break;
                case PartRetry::HostBusy:
                    s.status = host_busy_status(left, attempts, MAX_RETRIES);
                    break;
                }
            });
        };
        hooks.on_publish = [&](std::uint64_t part_bytes, std::uint64_t since_publish, double seconds) {
            const double speed =
                seconds > 0 ? static_cast<double>(since_publish) / 1048576.0 / seconds : -1.0;
            const std::uint32_t limit = options.speed_limit ? options.speed_limit->load() : 0;
            ctx.publish([&](GameDataState& s) {
                show(part_bytes, s);
                s.speed_mb_s = std::max(0.0, speed);
                s.status = transfer_status(s.done_bytes, total, speed, since_publish > 0, limit);
            });
        };

        const PartOutcome outcome = fetch_part(client, endpoints, ctx, part, rules, hooks, options);
        switch (outcome.end) {
        case PartEnd::Complete:
            before += outcome.part_bytes;
            continue;
        case PartEnd::Paused:
            ctx.publish([&](GameDataState& s) {
                show(outcome.part_bytes, s);
                s.phase = GameDataPhase::paused();
                s.speed_mb_s = 0.0;
                s.status =
                    fmt::format("Paused: {} / {} MB", (before + outcome.part_bytes) >> 20, total >> 20);
            });
            return;
        case PartEnd::CannotOpen:
            return ctx.fail(fmt::format("Cannot write {}: {}", part.name, outcome.error));
        case PartEnd::DiskError:
            return ctx.fail(fmt::format("Disk error: {}", outcome.error));
        case PartEnd::RequestsFailed:
            return ctx.fail(fmt::format("Download failed ({}): {}", part.name, outcome.error));
        case PartEnd::ReadsFailed:
            return ctx.fail(fmt::format("Network error: {}", outcome.error));
        }
    }

    ctx.publish([](GameDataState& s) {
        s.phase = GameDataPhase::extracting();
        s.progress = 0.0f; // the extraction's own beginning
        s.status = "Merging & extracting 4.3 GB game data...";
    });
    ExtractionResult result = extract_archive(downloaded_parts(install_root), install_root, ctx, options);
    if (options.keep_downloaded_parts || !result.phase.is(GameDataPhaseKind::Ready))
        return publish_extraction_end(ctx, std::move(result));
    // Every entry came out whole with its CRC matched: the parts are not needed any more (a repair
    // fetches what it needs by ranges).
    std::uint64_t freed = 0;
    for (auto name : PART_NAMES) {
        const fs::path part = downloads / name;
        const std::uint64_t size = file_length_or_zero(part);
        remove_part_file(part);
        if (!fs::exists(part, ec)) freed += size;
    }
    publish_extraction_end(
        ctx, std::move(result),
        fmt::format("All game files verified! Freed {} of downloaded parts", size_text(freed)));
}

} // namespace launcher
