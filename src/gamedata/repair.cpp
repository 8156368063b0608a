#include "gamedata/repair.h"

#include "core/game_data_files.h"
#include "core/install_paths.h"
#include "core/text.h"
#include "gamedata/archive.h"
#include "gamedata/archive_source.h"
#include "gamedata/entry_restore.h"
#include "gamedata/part_transfer.h"
#include "gamedata/verify.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/zip_directory.h"

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <system_error>

namespace launcher {

namespace fs = std::filesystem;

namespace {

// The repair's bar, step by step: the parts' sizes, the archive's directory, the check of every
// installed file, then the rewriting of the damaged ones.
constexpr ProgressSpan PROBE{0.05f, 0.15f};
constexpr ProgressSpan DIRECTORY{0.20f, 0.02f};
constexpr ProgressSpan VERIFY{0.22f, REPAIR_EXTRACT_START - 0.22f};
constexpr ProgressSpan RESTORE{REPAIR_EXTRACT_START, REPAIR_EXTRACT_SPAN};

// A step's fraction on the bar, through the step's span.
void show(const GameDataTask& step, float fraction, std::string status) {
    step.set_progress(step.span.at(fraction), std::move(status));
}

float fraction_of(std::uint64_t done, std::uint64_t of) {
    return static_cast<float>(done) / static_cast<float>(std::max<std::uint64_t>(of, 1));
}

std::size_t part_number(std::string_view part_name) {
    const auto at = std::find(PART_NAMES.begin(), PART_NAMES.end(), part_name);
    return static_cast<std::size_t>(at - PART_NAMES.begin()) + 1;
}

// A file entry of the directory and where it is installed.
struct InstalledFile {
    const platform::DirectoryEntry* entry;
    fs::path target;
    bool marker;
};

// Syncs each folder from the files' parents up to `contents`, once per folder. A walk stops at a
// folder already in the set, because an earlier walk has added its ancestors: after a/b/x, the
// file a/c/y adds only a/c. A failed sync is ignored.
void sync_folders_of(const std::vector<const InstalledFile*>& files, const fs::path& contents) {
    std::set<fs::path> folders;
    for (const InstalledFile* file : files)
        for (fs::path f = file->target.parent_path(); folders.insert(f).second && f != contents;)
            f = f.parent_path();
    for (const fs::path& folder : folders)
        (void)platform::sync_folder(folder);
}

} // namespace

void repair_game_data(const fs::path& install_root, const GameDataTask& ctx, const Endpoints& endpoints,
                      const GameDataOptions& options) {
    // Where a stop puts the card back while nothing on the disk has changed.
    const GameDataState before = ctx.record.snapshot();
    const std::function<bool()> stopped = [&ctx] { return ctx.pause_requested(); };
    auto back_as_before = [&] {
        ctx.publish([&](GameDataState& s) {
            s.phase = before.phase.is(GameDataPhaseKind::Repairing) ? GameDataPhase::idle() : before.phase;
            s.progress = before.progress;
            s.status = before.status;
        });
    };
    auto stopped_unchanged = [&] {
        platform::log_info("repair: stopped before any file changed");
        back_as_before();
    };
    const GameDataTask probe = ctx.within(PROBE);
    probe.publish([&](GameDataState& s) {
        s.phase = GameDataPhase::repairing();
        s.progress = probe.span.at(0.0f);
        s.status = "Checking server file integrity...";
    });

    const fs::path downloads = downloads_dir(install_root);
    std::error_code ec;
    fs::create_directories(downloads, ec);
    if (auto read_only = read_only_game_folder(downloads)) return ctx.fail(*read_only);
    platform::HttpClient client(options.client);

    // The parts on disk with exactly the host's sizes are read in place; the rest of the archive
    // comes from the host, a byte range at a time.
    std::vector<ArchivePart> parts;
    for (std::size_t i = 0; i < PART_NAMES.size(); ++i) {
        ArchivePart part{std::string(PART_NAMES[i]), downloads / PART_NAMES[i], 0, false};
        part.size = probe_part_size(client, endpoints, PART_NAMES[i], DEFAULT_PART_SIZES[i], stopped);
        part.on_disk = platform::file_size_if_exists(part.file) == part.size;
        parts.push_back(std::move(part));
        show(probe, fraction_of(i + 1, PART_NAMES.size()), fmt::format("Checked Part {}/3", i + 1));
    }
    if (stopped()) return stopped_unchanged();
    // Every wait before asking again is told, as the download tells it.
    const std::uint32_t retries = REPAIR_ATTEMPT_LIMIT - 1;
    RangeRetry retry{REPAIR_ATTEMPT_LIMIT,
                     [&](std::chrono::seconds left, std::uint32_t attempts) {
                         ctx.set_status(host_busy_status(left, attempts, retries));
                     },
                     [&](std::string_view part_name, std::uint32_t attempts) {
                         platform::log_warn("repair: {} failed, retry {}/{}", part_name, attempts, retries);
                         ctx.set_status(reconnect_status(part_number(part_name), attempts, retries));
                     },
                     stopped};
    ArchiveSource archive(std::move(parts), client, endpoints, options, std::move(retry));

    show(ctx.within(DIRECTORY), 0.0f, "Reading the archive's file list...");
    auto read = [&](std::uint64_t offset, std::uint64_t length) { return archive.read(offset, length); };
    auto directory = platform::read_central_directory(archive.size(), read);
    // Parts of the right length may still hold wrong bytes (a portal's page resumed by a range).
    if (!directory && !stopped() && !directory.error().starts_with("Disk error") && archive.stop_using_disk())
        directory = platform::read_central_directory(archive.size(), read);
    if (stopped()) return stopped_unchanged();
    if (!directory) {
        const std::string& e = directory.error();
        const bool ours =
            e.starts_with("Repair failed") || e.starts_with("Disk error") || e.starts_with("Invalid");
        return ctx.fail(ours ? e : fmt::format("Invalid archive: {}", e));
    }

    // Every file the archive installs, the last entry of a path winning as in an extraction; the
    // folders are made once no name refuses the archive.
    const fs::path contents = contents_dir(install_root);
    const fs::path marker_path = installed_marker_path(install_root);
    std::map<fs::path, std::size_t> by_path;
    std::vector<InstalledFile> files;
    std::vector<fs::path> folders;
    for (const platform::DirectoryEntry& entry : directory->entries) {
        EntryPath place = contents_relative_path(entry.name);
        if (place.refusal) return ctx.fail(std::move(*place.refusal));
        if (!place.relative) continue;
        const fs::path target = contents / *place.relative;
        if (entry.folder()) {
            folders.push_back(target);
            continue;
        }
        const bool marker = target == marker_path;
        if (auto it = by_path.find(target); it != by_path.end()) {
            files[it->second] = {&entry, target, marker};
        } else {
            by_path.emplace(target, files.size());
            files.push_back({&entry, target, marker});
        }
    }
    if (std::none_of(files.begin(), files.end(), [](const InstalledFile& f) { return f.marker; }))
        return ctx.fail(
            fmt::format("Not the game data: {} has no {}", GAME_ARCHIVE_NAME, INSTALLED_MARKER_ENTRY));
    for (const fs::path& folder : folders)
        fs::create_directories(folder, ec);

    const GameDataTask verify = ctx.within(VERIFY);
    show(verify, 0.0f, fmt::format("Verifying {} files...", with_thousands(files.size())));
    std::vector<FileToVerify> checks;
    for (const InstalledFile& file : files)
        checks.push_back({file.target, file.entry->size, file.entry->crc});
    const std::size_t n = files.size();
    std::size_t published = 0;
    const std::vector<std::size_t> damaged = find_damaged_files(
        checks,
        [&](std::size_t checked) {
            if (checked != n && checked - published < EXTRACT_PROGRESS_EVERY) return;
            published = checked;
            show(verify, fraction_of(checked, n), fmt::format("Verified {}/{} files", checked, n));
        },
        stopped);
    if (stopped()) return stopped_unchanged();

    // The end of a repair stays on the card for a moment before START GAME takes its place; a
    // stop ends the moment early.
    auto end_verified = [&](std::size_t repaired) {
        platform::log_info("repair: all {} files verified, {} rewritten", n, repaired);
        ctx.set_progress(ctx.span.at(1.0f), "All game files verified!");
        RetryTime{options}.wait(options.verified_note_time, stopped);
        publish_extraction_end(ctx, {GameDataPhase::ready(), {}});
    };
    if (damaged.empty()) return end_verified(0);

    // From here the files change: until the marker is back the data does not count as installed.
    // An intact marker is kept in memory and put back last; a damaged one is restored last.
    std::vector<const InstalledFile*> work;
    const InstalledFile* damaged_marker = nullptr;
    std::uint64_t work_bytes = 0, needed = 0;
    for (std::size_t i : damaged) {
        if (files[i].marker)
            damaged_marker = &files[i];
        else
            work.push_back(&files[i]);
        work_bytes += files[i].entry->compressed_size;
        needed += files[i].entry->size;
    }
    if (damaged_marker) work.push_back(damaged_marker);
    if (auto shortage = disk_space_shortage(options, contents, needed)) return ctx.fail(*shortage);
    std::optional<std::string> kept_marker;
    if (!damaged_marker) kept_marker = platform::read_file_text(marker_path);
    // The settings stop saying installed first: a kill after the marker is gone would otherwise
    // restart as installed over half-repaired files when no part file is left to tell.
    if (options.forget_install) options.forget_install();
    fs::remove(marker_path, ec);
    ctx.record.lock()->installed_marker_removed = true;

    const GameDataTask restore = ctx.within(RESTORE);
    std::size_t finished = 0; // files rewritten or found unusable
    auto repairing = [&] {
        return fmt::format("Repairing {} of {} files...", with_thousands(finished),
                           with_thousands(work.size()));
    };
    show(restore, 0.0f, repairing());
    platform::EntryDecoder decoder;
    std::uint64_t handled_before = 0;
    RestoreTools tools{archive, decoder, downloads / (std::string(GAME_ARCHIVE_NAME) + ".entry"), {}};
    auto clock = std::chrono::steady_clock::now();
    std::size_t unusable = 0;
    std::string first_unusable;
    std::vector<const InstalledFile*> restored;
    // The marker is back where it was intact and only what this repair rewrote changed, so a stop
    // keeps every file mended so far and leaves the install as it was, not worse.
    auto put_marker_back = [&]() -> Result<Done> {
        sync_folders_of(restored, contents);
        if (auto put = platform::write_file_atomically(marker_path, *kept_marker); !put)
            return fail<Done>(fmt::format("Disk error: {}", put.error()));
        ctx.record.lock()->installed_marker_removed = false;
        return Done{};
    };
    auto end_stopped = [&] {
        platform::log_info("repair: stopped after {} of {} files", restored.size(), work.size());
        if (!kept_marker)
            return ctx.fail(
                fmt::format("Repair stopped: {} of {} files repaired — use Repair Game Data to finish",
                            restored.size(), work.size()));
        if (auto put = put_marker_back(); !put) return ctx.fail(put.error());
        back_as_before();
    };
    for (const InstalledFile* file : work) {
        if (stopped()) return end_stopped();
        if (file->marker) {
            if (unusable > 0) break; // never over files that are still damaged
            sync_folders_of(restored, contents);
        }
        const std::uint64_t entry_bytes = file->entry->compressed_size;
        tools.progress = [&](std::uint64_t handled) {
            const auto now = std::chrono::steady_clock::now();
            if (now - clock < options.publish_interval) return;
            clock = now;
            show(restore, fraction_of(handled_before + std::min(handled, entry_bytes), work_bytes),
                 repairing());
        };
        const RestoreOutcome outcome = restore_entry(*file->entry, file->target, tools);
        if (outcome.end != RestoreEnd::Restored && stopped()) return end_stopped();
        switch (outcome.end) {
        case RestoreEnd::Restored:
            restored.push_back(file);
            break;
        case RestoreEnd::Unusable:
            if (unusable++ == 0) first_unusable = outcome.error;
            break;
        case RestoreEnd::Failed:
        case RestoreEnd::DiskError:
            return ctx.fail(outcome.error);
        }
        handled_before += entry_bytes;
        ++finished;
        show(restore, fraction_of(handled_before, work_bytes), repairing());
    }
    if (unusable > 0)
        return ctx.fail(
            fmt::format("{} of {} files could not be repaired: {}", unusable, work.size(), first_unusable));
    if (kept_marker) {
        if (auto put = put_marker_back(); !put) return ctx.fail(put.error());
    } else {
        (void)platform::sync_folder(marker_path.parent_path());
    }
    end_verified(restored.size());
}

} // namespace launcher
