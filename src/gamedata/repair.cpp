#include "gamedata/repair.h"

#include "core/game_data_files.h"
#include "core/install_paths.h"
#include "gamedata/archive.h"
#include "gamedata/part_transfer.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <optional>
#include <system_error>

namespace launcher {

namespace fs = std::filesystem;

void repair_game_data(const fs::path& install_root, const JobContext& job_ctx, const Endpoints& endpoints,
                      const GameDataOptions& options) {
    const JobContext ctx{job_ctx.job, job_ctx.repaint, {}}; // a repair cannot be paused
    ctx.publish([](JobState& s) {
        s.phase = JobPhase::repairing();
        s.progress = 0.04f;
        s.status = "Checking server file integrity...";
    });

    const fs::path downloads = downloads_dir(install_root);
    std::error_code ec;
    fs::create_directories(downloads, ec);
    if (auto read_only = read_only_game_folder(downloads)) return ctx.fail(*read_only);
    platform::HttpClient client(options.client);

    std::array<std::uint64_t, 3> expected = DEFAULT_PART_SIZES;
    bool needs_fixing = false;
    std::uint64_t missing = 0;
    for (std::size_t i = 0; i < PART_NAMES.size(); ++i) {
        expected[i] = probe_part_size(client, endpoints, PART_NAMES[i], DEFAULT_PART_SIZES[i]);
        const fs::path path = downloads / PART_NAMES[i];
        std::uint64_t length = file_length_or_zero(path);
        if (length != expected[i]) needs_fixing = true;
        if (length > expected[i]) { // fetched again from the start
            remove_part_file(path);
            length = 0;
        }
        missing = add_sizes(missing, expected[i] - length);
        ctx.set_progress(0.05f * static_cast<float>(i + 1) + 0.05f, fmt::format("Checked Part {}/3", i + 1));
    }

    std::uint64_t total = 0;
    for (auto size : expected)
        total = add_sizes(total, size);
    const float total_f = static_cast<float>(std::max<std::uint64_t>(total, 1));
    const PartLoopRules rules{REPAIR_ATTEMPT_LIMIT, false, false};
    // Fetches what part i lacks, counting the parts settled before it; the failure text, if any.
    auto fix_part = [&](std::size_t i, std::uint64_t settled) -> std::optional<std::string> {
        const PartToFetch part{std::string(PART_NAMES[i]), downloads / PART_NAMES[i], expected[i]};
        PartLoopHooks hooks;
        // Other retries go unannounced; a wait the host asked for can be long enough to look hung.
        hooks.on_retry = [&](PartRetry why, std::uint32_t attempts, std::uint64_t,
                             std::chrono::seconds left) {
            if (why == PartRetry::HostBusy)
                ctx.set_status(host_busy_status(left, attempts, REPAIR_ATTEMPT_LIMIT - 1));
        };
        hooks.on_publish = [&](std::uint64_t part_bytes, std::uint64_t, double) {
            const std::uint64_t done = settled + part_bytes;
            ctx.set_progress(std::min(1.0f, static_cast<float>(done) / total_f) * 0.45f + 0.2f,
                             fmt::format("Fixing Part {}/3  •  {} / {} MB", i + 1, done >> 20, total >> 20));
        };
        const PartOutcome outcome = fetch_part(client, endpoints, ctx, part, rules, hooks, options);
        switch (outcome.end) {
        case PartEnd::Complete:
        case PartEnd::Paused: // no pause flag: cannot happen
            return std::nullopt;
        case PartEnd::CannotOpen:
            return fmt::format("Cannot write {}", part.name);
        case PartEnd::DiskError:
            return fmt::format("Disk error: {}", outcome.error);
        case PartEnd::RequestsFailed:
            return fmt::format("Repair failed ({}): {}", part.name, outcome.error);
        case PartEnd::ReadsFailed:
            return std::string("Repair interrupted — click to retry");
        }
        return std::nullopt;
    };

    if (needs_fixing) {
        if (auto shortage = disk_space_shortage(options, downloads, missing)) return ctx.fail(*shortage);
        std::uint64_t settled = 0;
        for (std::size_t i = 0; i < PART_NAMES.size(); ++i) {
            if (file_length_or_zero(downloads / PART_NAMES[i]) != expected[i]) {
                if (auto failure = fix_part(i, settled)) return ctx.fail(std::move(*failure));
            }
            settled += file_length_or_zero(downloads / PART_NAMES[i]);
        }
    }

    ctx.set_progress(REPAIR_EXTRACT_START, "Verifying & restoring files...");
    ExtractionResult result = extract_archive(downloaded_parts(install_root), install_root, ctx, options);
    if (!result.phase.is(JobPhaseKind::Ready) && !result.damaged.empty()) {
        // A part of the right length may still hold wrong bytes (a portal's page resumed by a range, a
        // flipped bit): the ones holding the failed data are fetched once more, whole.
        std::uint64_t settled = 0;
        for (std::size_t i = 0; i < PART_NAMES.size(); ++i) {
            if (std::find(result.damaged.begin(), result.damaged.end(), i) != result.damaged.end()) {
                remove_part_file(downloads / PART_NAMES[i]);
                if (auto failure = fix_part(i, settled)) return ctx.fail(std::move(*failure));
            }
            settled += file_length_or_zero(downloads / PART_NAMES[i]);
        }
        ctx.set_progress(REPAIR_EXTRACT_START, "Verifying & restoring files...");
        result = extract_archive(downloaded_parts(install_root), install_root, ctx, options);
    }
    publish_extraction_end(ctx, std::move(result));
}

} // namespace launcher
