#include "gamedata/repair.h"

#include "core/game_data_files.h"
#include "core/install_paths.h"
#include "core/text.h"
#include "gamedata/archive.h"
#include "gamedata/archive_source.h"
#include "gamedata/entry_restore.h"
#include "gamedata/part_transfer.h"
#include "gamedata/verify.h"
#include "gamedata/zip_directory.h"
#include "platform/files.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <system_error>

namespace launcher {

namespace fs = std::filesystem;

namespace {

constexpr float DIRECTORY_READ = 0.22f;
constexpr float VERIFY_SPAN = REPAIR_EXTRACT_START - DIRECTORY_READ;

// A file entry of the directory and where it is installed.
struct InstalledFile {
    const DirectoryEntry* entry;
    fs::path target;
    bool marker;
};

void sync_folders_of(const std::vector<const InstalledFile*>& files, const fs::path& contents) {
    std::set<fs::path> folders;
    for (const InstalledFile* file : files)
        for (fs::path f = file->target.parent_path(); folders.insert(f).second && f != contents;)
            f = f.parent_path();
    for (const fs::path& folder : folders)
        (void)platform::sync_folder(folder);
}

} // namespace

void repair_game_data(const fs::path& install_root, const JobContext& job_ctx, const Endpoints& endpoints,
                      const GameDataOptions& options) {
    const JobContext ctx{job_ctx.record, job_ctx.repaint, {}, job_ctx.span}; // a repair cannot be paused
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

    // The parts on disk with exactly the host's sizes are read in place; the rest of the archive
    // comes from the host, a byte range at a time.
    std::vector<ArchivePart> parts;
    for (std::size_t i = 0; i < PART_NAMES.size(); ++i) {
        ArchivePart part{std::string(PART_NAMES[i]), downloads / PART_NAMES[i], 0, false};
        part.size = probe_part_size(client, endpoints, PART_NAMES[i], DEFAULT_PART_SIZES[i]);
        part.on_disk = platform::file_size_if_exists(part.file) == part.size;
        parts.push_back(std::move(part));
        ctx.set_progress(0.05f * static_cast<float>(i + 1) + 0.05f, fmt::format("Checked Part {}/3", i + 1));
    }
    // Other retries go unannounced; a wait the host asked for can be long enough to look hung.
    RangeRetry retry{REPAIR_ATTEMPT_LIMIT, [&](std::chrono::seconds left, std::uint32_t attempts) {
                         ctx.set_status(host_busy_status(left, attempts, REPAIR_ATTEMPT_LIMIT - 1));
                     }};
    ArchiveSource archive(std::move(parts), client, endpoints, options, std::move(retry));

    ctx.set_progress(0.20f, "Reading the archive's file list...");
    auto read = [&](std::uint64_t offset, std::uint64_t length) { return archive.read(offset, length); };
    auto directory = read_central_directory(archive.size(), read);
    // Parts of the right length may still hold wrong bytes (a portal's page resumed by a range).
    if (!directory && !directory.error().starts_with("Disk error") && archive.stop_using_disk())
        directory = read_central_directory(archive.size(), read);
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
    for (const DirectoryEntry& entry : directory->entries) {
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

    ctx.set_progress(DIRECTORY_READ, fmt::format("Verifying {} files...", with_thousands(files.size())));
    std::vector<FileToVerify> checks;
    for (const InstalledFile& file : files)
        checks.push_back({file.target, file.entry->size, file.entry->crc});
    const std::size_t n = files.size();
    std::size_t published = 0;
    const std::vector<std::size_t> damaged = find_damaged_files(checks, [&](std::size_t checked) {
        if (checked != n && checked - published < EXTRACT_PROGRESS_EVERY) return;
        published = checked;
        ctx.set_progress(DIRECTORY_READ + VERIFY_SPAN * static_cast<float>(checked) / static_cast<float>(n),
                         fmt::format("Verified {}/{} files", checked, n));
    });
    if (damaged.empty()) return publish_extraction_end(ctx, {JobPhase::ready(), {}});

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
    fs::remove(marker_path, ec);
    ctx.record.lock()->installed_marker_removed = true;

    const std::string status =
        fmt::format("Repairing {} of {} files...", with_thousands(work.size()), with_thousands(n));
    ctx.set_progress(REPAIR_EXTRACT_START, status);
    platform::EntryDecoder decoder;
    std::uint64_t handled_before = 0;
    RestoreTools tools{archive, decoder, downloads / (std::string(GAME_ARCHIVE_NAME) + ".entry"), {}};
    auto clock = std::chrono::steady_clock::now();
    std::size_t unusable = 0;
    std::string first_unusable;
    std::vector<const InstalledFile*> restored;
    for (const InstalledFile* file : work) {
        if (file->marker) {
            if (unusable > 0) break; // never over files that are still damaged
            sync_folders_of(restored, contents);
        }
        const std::uint64_t entry_bytes = file->entry->compressed_size;
        tools.progress = [&](std::uint64_t handled) {
            const auto now = std::chrono::steady_clock::now();
            if (now - clock < options.publish_interval) return;
            clock = now;
            const std::uint64_t done = handled_before + std::min(handled, entry_bytes);
            ctx.set_progress(REPAIR_EXTRACT_START +
                                 REPAIR_EXTRACT_SPAN * static_cast<float>(done) /
                                     static_cast<float>(std::max<std::uint64_t>(work_bytes, 1)),
                             status);
        };
        const RestoreOutcome outcome = restore_entry(*file->entry, file->target, tools);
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
    }
    if (unusable > 0)
        return ctx.fail(
            fmt::format("{} of {} files could not be repaired: {}", unusable, work.size(), first_unusable));
    if (kept_marker) {
        sync_folders_of(restored, contents);
        if (auto put = platform::write_file_atomically(marker_path, *kept_marker); !put)
            return ctx.fail(fmt::format("Disk error: {}", put.error()));
    } else {
        (void)platform::sync_folder(marker_path.parent_path());
    }
    publish_extraction_end(ctx, {JobPhase::ready(), {}});
}

} // namespace launcher
