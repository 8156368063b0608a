#include "gamedata/download.h"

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

constexpr std::uint32_t GIVE_UP_AT = MAX_RETRIES + 1;

struct Download {
    const fs::path& root;
    const SharedJobState& job;
    const Repaint& repaint;
    const PauseFlag& pause;
    const Endpoints& endpoints;
    const TransferOptions& options;

    std::uint64_t total = 0;
    std::uint64_t before = 0; // bytes of the parts already done

    bool pause_requested() const { return pause && pause->load(); }

    void set_status(std::string text) {
        job.lock()->status = std::move(text);
        request_repaint(repaint);
    }

    void fail(std::string text) {
        job.lock()->phase = JobPhase::failed(std::move(text));
        request_repaint(repaint);
    }

    void pause_exit(std::uint64_t part_bytes) {
        {
            auto state = job.lock();
            state->phase = JobPhase::paused();
            state->speed_mb_s = 0.0;
            state->status = fmt::format("Paused: {} / {} MB", (before + part_bytes) >> 20, total >> 20);
        }
        request_repaint(repaint);
    }

    // Waits out a retry pause; a pause request cuts it short (the loop then takes the pause exit).
    void retry_sleep(std::chrono::milliseconds span) const {
        const auto until = Clock::now() + span;
        while (Clock::now() < until && !pause_requested()) {
            std::this_thread::sleep_for(
                std::min<Clock::duration>(std::chrono::milliseconds(50), until - Clock::now()));
        }
    }

    void publish(std::uint64_t part_bytes, std::uint64_t since_publish, double seconds) {
        const double speed = static_cast<double>(since_publish) / 1048576.0 / seconds;
        {
            auto state = job.lock();
            state->done_bytes = before + part_bytes;
            state->progress =
                total == 0
                    ? 0.0f
                    : std::min(1.0f, static_cast<float>(state->done_bytes) / static_cast<float>(total));
            state->speed_mb_s = speed;
            state->status =
                fmt::format("{} / {} MB  •  {:.1f} MB/s", state->done_bytes >> 20, total >> 20, speed);
        }
        request_repaint(repaint);
    }

    enum class PartOutcome { Done, Stop };

    PartOutcome fetch_part(platform::HttpClient& client, std::size_t index, std::uint64_t expected) {
        const std::string name(PART_NAMES[index]);
        const fs::path path = downloads_dir(root) / name;
        const std::string url = part_url(endpoints, name);
        const std::size_t number = index + 1;
        std::uint64_t part_bytes = file_length_or_zero(path);
        std::uint32_t attempts = 0;

        for (;;) {
            if (pause_requested()) {
                pause_exit(part_bytes);
                return PartOutcome::Stop;
            }
            const std::uint64_t length = file_length_or_zero(path);
            if (length >= expected) {
                before += length;
                return PartOutcome::Done;
            }

            std::uint64_t since_publish = 0;
            auto clock = Clock::now();
            PartAttemptHooks hooks;
            hooks.should_pause = [this] { return pause_requested(); };
            hooks.on_reply = [&] {
                ++attempts; // counts as failed until data arrives
                since_publish = 0;
                clock = Clock::now();
            };
            hooks.on_written = [&](std::uint64_t bytes, std::size_t chunk) {
                since_publish += chunk;
                attempts = 1;
                const double seconds = std::chrono::duration<double>(Clock::now() - clock).count();
                if (seconds >= std::chrono::duration<double>(options.publish_interval).count() &&
                    seconds > 0) {
                    publish(bytes, since_publish, seconds);
                    clock = Clock::now();
                    since_publish = 0;
                }
            };
            PartAttempt attempt = fetch_part_once(client, url, path, length, hooks);
            part_bytes = attempt.part_bytes;

            switch (attempt.end) {
            case PartAttemptEnd::CannotOpen:
                fail(fmt::format("Cannot write {}: {}", name, attempt.error));
                return PartOutcome::Stop;
            case PartAttemptEnd::DiskError:
                fail(fmt::format("Disk error: {}", attempt.error));
                return PartOutcome::Stop;
            case PartAttemptEnd::Paused:
                pause_exit(part_bytes);
                return PartOutcome::Stop;
            case PartAttemptEnd::RequestFailed:
            case PartAttemptEnd::RangeMismatch:
                // A reply for the wrong bytes brought nothing usable: it counts like a failed request.
                ++attempts;
                if (attempts >= GIVE_UP_AT) {
                    fail(fmt::format("Download failed ({}): {}", name, attempt.error));
                    return PartOutcome::Stop;
                }
                set_status(
                    fmt::format("Reconnecting Part {}/3 (retry {}/{})...", number, attempts, MAX_RETRIES));
                retry_sleep(options.retry_pause);
                continue;
            case PartAttemptEnd::ReadFailed:
                if (attempts >= GIVE_UP_AT) {
                    fail(fmt::format("Network error: {}", attempt.error));
                    return PartOutcome::Stop;
                }
                set_status(fmt::format("Resuming Part {}/3 ({} MB saved, retry {}/{})...", number,
                                       (before + part_bytes) >> 20, attempts, MAX_RETRIES));
                retry_sleep(options.retry_pause);
                continue;
            case PartAttemptEnd::Complete:
                if (expected > 0 && part_bytes < expected && attempts < GIVE_UP_AT) {
                    retry_sleep(options.short_body_pause);
                    continue;
                }
                before += part_bytes;
                return PartOutcome::Done;
            }
        }
    }
};

} // namespace

void download_game_data(const fs::path& install_root, const SharedJobState& job, const Repaint& repaint,
                        const PauseFlag& pause_requested, const Endpoints& endpoints,
                        const TransferOptions& options) {
    {
        auto state = job.lock();
        state->phase = JobPhase::downloading();
        state->status = "Connecting to " + host_of_url(endpoints.download_base) + "...";
    }
    request_repaint(repaint);

    const fs::path downloads = downloads_dir(install_root);
    std::error_code ec;
    fs::create_directories(downloads, ec); // a failure shows up as "Cannot write ..."
    platform::HttpClient client = make_transfer_client(options);

    Download d{install_root, job, repaint, pause_requested, endpoints, options};
    std::array<std::uint64_t, 3> expected = DEFAULT_PART_SIZES;
    for (std::size_t i = 0; i < PART_NAMES.size(); ++i) {
        expected[i] = probe_part_size(client, part_url(endpoints, PART_NAMES[i]), DEFAULT_PART_SIZES[i]);
        d.total += expected[i];
    }
    job.lock()->total_bytes = d.total;

    for (std::size_t i = 0; i < PART_NAMES.size(); ++i) {
        const std::uint64_t length = file_length_or_zero(downloads / PART_NAMES[i]);
        if (length >= expected[i]) {
            d.before += length;
            continue;
        }
        if (d.fetch_part(client, i, expected[i]) == Download::PartOutcome::Stop) return;
    }

    {
        auto state = job.lock();
        state->phase = JobPhase::extracting();
        state->status = "Merging & extracting 4.3 GB game data...";
    }
    request_repaint(repaint);
    install_downloaded_parts(install_root, job, repaint);
}

} // namespace launcher
