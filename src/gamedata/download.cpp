#include "gamedata/download.h"

#include "core/game_data_files.h"
#include "core/install_paths.h"
#include "gamedata/archive.h"
#include "gamedata/part_transfer.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <functional>
#include <system_error>

namespace launcher {

namespace fs = std::filesystem;

void download_game_data(const fs::path& install_root, const GameDataTask& ctx, const Endpoints& endpoints,
                        const GameDataOptions& options) {
    const fs::path downloads = downloads_dir(install_root);
    // The bar starts from what this download has on disk, not from where an earlier job left it.
    std::uint64_t on_disk = 0;
    for (std::string_view name : PART_NAMES)
        on_disk = add_sizes(on_disk, file_length_or_zero(downloads / name));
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
    std::uint64_t total = 0;
    std::uint64_t missing = 0; // bytes still to fetch
    for (std::size_t i = 0; i < PART_NAMES.size(); ++i) {
        if (!ctx.pause_requested())
            expected[i] = probe_part_size(client, endpoints, PART_NAMES[i], DEFAULT_PART_SIZES[i], paused);
        total = add_sizes(total, expected[i]);
        missing = add_sizes(
            missing, expected[i] - std::min(expected[i], file_length_or_zero(downloads / PART_NAMES[i])));
    }
    ctx.publish([&](GameDataState& s) {
        s.total_bytes = total;
        s.done_bytes = total - missing;
        s.progress = fraction(s.done_bytes, total);
    });
    // The extraction that follows needs room too: at least the archive's size again (its central
    // directory gives the exact figure only once the parts are here, and the extraction checks it).
    if (auto shortage = disk_space_shortage(options, downloads, add_sizes(missing, total)))
        return ctx.fail(*shortage);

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
            const double speed = seconds > 0 ? static_cast<double>(since_publish) / 1048576.0 / seconds : 0.0;
            const std::uint32_t limit = options.speed_limit ? options.speed_limit->load() : 0;
            ctx.publish([&](GameDataState& s) {
                show(part_bytes, s);
                s.speed_mb_s = speed;
                s.status = fmt::format("{} / {} MB  •  {:.1f} MB/s", s.done_bytes >> 20, total >> 20, speed);
                if (limit > 0) s.status += fmt::format(" · limit {}", limit);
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
