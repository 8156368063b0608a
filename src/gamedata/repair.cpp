#include "gamedata/repair.h"

#include "core/config.h"
#include "core/game_data_files.h"
#include "gamedata/archive.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <system_error>
#include <thread>

namespace launcher {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

void publish(const SharedJobState& job, const Repaint& repaint, float progress, std::string status) {
    {
        auto state = job.lock();
        state->progress = progress;
        state->status = std::move(status);
    }
    request_repaint(repaint);
}

void fail(const SharedJobState& job, const Repaint& repaint, std::string text) {
    job.lock()->phase = JobPhase::failed(std::move(text));
    request_repaint(repaint);
}

} // namespace

void repair_game_data(const fs::path& install_root, const SharedJobState& job, const Repaint& repaint,
                      const Endpoints& endpoints, const TransferOptions& options) {
    {
        auto state = job.lock();
        state->phase = JobPhase::repairing();
        state->progress = 0.04f;
        state->status = "Checking server file integrity...";
    }
    request_repaint(repaint);

    const fs::path downloads = downloads_dir(install_root);
    std::error_code ec;
    fs::create_directories(downloads, ec);
    platform::HttpClient client = make_transfer_client(options);

    std::array<std::uint64_t, 3> expected = DEFAULT_PART_SIZES;
    bool needs_fixing = false;
    for (std::size_t i = 0; i < PART_NAMES.size(); ++i) {
        expected[i] = probe_part_size(client, part_url(endpoints, PART_NAMES[i]), DEFAULT_PART_SIZES[i]);
        const fs::path path = downloads / PART_NAMES[i];
        const std::uint64_t length = file_length_or_zero(path);
        if (length != expected[i]) needs_fixing = true;
        if (length > expected[i]) fs::remove(path, ec); // fetched again from the start
        publish(job, repaint, 0.05f * static_cast<float>(i + 1) + 0.05f,
                fmt::format("Checked Part {}/3", i + 1));
    }

    if (needs_fixing) {
        std::uint64_t total = 0;
        for (auto size : expected)
            total += size;
        const float total_f = static_cast<float>(std::max<std::uint64_t>(total, 1));
        std::uint64_t settled = 0;

        for (std::size_t i = 0; i < PART_NAMES.size(); ++i) {
            const std::string name(PART_NAMES[i]);
            const fs::path path = downloads / name;
            const std::string url = part_url(endpoints, name);
            if (file_length_or_zero(path) == expected[i]) {
                settled += expected[i];
                continue;
            }
            std::uint32_t attempts = 0;
            for (;;) {
                const std::uint64_t length = file_length_or_zero(path);
                if (length >= expected[i]) {
                    settled += length;
                    break;
                }
                auto clock = Clock::now();
                PartAttemptHooks hooks;
                hooks.on_reply = [&] { clock = Clock::now(); };
                hooks.on_written = [&](std::uint64_t part_bytes, std::size_t) {
                    if (Clock::now() - clock < options.publish_interval) return;
                    const std::uint64_t done = settled + part_bytes;
                    publish(job, repaint, std::min(1.0f, static_cast<float>(done) / total_f) * 0.45f + 0.2f,
                            fmt::format("Fixing Part {}/3  •  {} / {} MB", i + 1, done >> 20, total >> 20));
                    clock = Clock::now();
                };
                PartAttempt attempt = fetch_part_once(client, url, path, length, hooks);

                bool retry = false;
                switch (attempt.end) {
                case PartAttemptEnd::CannotOpen:
                    return fail(job, repaint, fmt::format("Cannot write {}", name));
                case PartAttemptEnd::DiskError:
                    return fail(job, repaint, fmt::format("Disk error: {}", attempt.error));
                case PartAttemptEnd::RequestFailed:
                case PartAttemptEnd::RangeMismatch:
                    if (++attempts >= REPAIR_ATTEMPT_LIMIT)
                        return fail(job, repaint, fmt::format("Repair failed ({}): {}", name, attempt.error));
                    retry = true;
                    break;
                case PartAttemptEnd::ReadFailed:
                    if (++attempts >= REPAIR_ATTEMPT_LIMIT)
                        return fail(job, repaint, "Repair interrupted — click to retry");
                    retry = true;
                    break;
                case PartAttemptEnd::Paused: // no pause hook: cannot happen
                case PartAttemptEnd::Complete:
                    settled += attempt.part_bytes;
                    break;
                }
                if (!retry) break;
                std::this_thread::sleep_for(options.retry_pause);
            }
        }
    }

    publish(job, repaint, REPAIR_EXTRACT_START, "Verifying & restoring files...");
    install_downloaded_parts(install_root, job, repaint);
}

} // namespace launcher
