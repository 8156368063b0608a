#include "gamedata/archive.h"

#include "core/game_data_files.h"
#include "core/install_paths.h"
#include "platform/cpu.h"
#include "platform/file_copy.h"
#include "platform/files.h"
#include "platform/zip_archive.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

namespace launcher {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t EXTRACT_BUFFER_BYTES = 512u * 1024u;
// Entries are written by up to this many threads, one per usable core, each with its own reader over
// the archive's files. Beyond this the disk is the limit, not the inflater.
constexpr unsigned MAX_EXTRACT_THREADS = 8;
constexpr std::string_view CONTENTS_PREFIX = "contents/";

// Made of dots and spaces only: ".." itself, and forms such as ".. " or "..." that Windows trims
// down to "..".
bool is_dots_and_spaces(std::string_view part) {
    if (part.find_first_not_of(". ") != std::string_view::npos) return false;
    return part.find('.') != std::string_view::npos;
}

// One code point's upper case for the scripts game files are named in (Latin, Greek, Cyrillic), as
// Windows compares names; anything else as it is.
char32_t fold_case(char32_t c) {
    if (c >= U'a' && c <= U'z') return c - 0x20;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 0x20;
    if (c >= 0x430 && c <= 0x44F) return c - 0x20;
    if (c >= 0x450 && c <= 0x45F) return c - 0x50;
    return c;
}

std::u32string folded(const fs::path& relative) {
    std::u32string out;
    for (char32_t c : relative.generic_u32string())
        out.push_back(fold_case(c));
    return out;
}

enum class EntryEnd { Written, Damaged, CannotCreate, DiskError };

struct EntryWrite {
    EntryEnd end = EntryEnd::Written;
    std::string error;
};

fs::path partial_path(const fs::path& target) {
    fs::path p = target;
    p += ".partial";
    return p;
}

// Writes one entry beside `target` and renames it over the target once it is whole and its CRC
// matched; on any failure the target is as it was and the partial file is gone.
EntryWrite write_file_entry(platform::ZipArchive& archive, std::uint64_t index, const fs::path& target,
                            std::span<char> buffer, bool flush) {
    auto reader = archive.open_entry(index);
    if (!reader) return {EntryEnd::Damaged, reader.error()};
    const fs::path partial = partial_path(target);
    auto out = platform::OutputFile::open(partial, platform::OutputFile::Mode::Truncate);
    if (!out) return {EntryEnd::CannotCreate, out.error()};
    EntryWrite result;
    for (;;) {
        auto n = reader->read(buffer);
        if (!n) {
            result = {EntryEnd::Damaged, n.error()};
            break;
        }
        if (*n == 0) {
            // Flushed before the rename, so the name never reaches the disk ahead of the data.
            if (auto flushed = flush ? out->flush() : Result<Done>(Done{}); !flushed) {
                result = {EntryEnd::DiskError, flushed.error()};
            } else if (auto closed = out->close(); !closed) {
                result = {EntryEnd::DiskError, closed.error()};
            } else if (auto replaced = platform::replace_file(partial, target); !replaced) {
                result = {EntryEnd::CannotCreate, replaced.error()};
            }
            break;
        }
        if (auto w = out->write(buffer.first(*n)); !w) {
            result = {EntryEnd::DiskError, w.error()};
            break;
        }
    }
    if (result.end != EntryEnd::Written) {
        (void)out->close();
        (void)platform::remove_file(partial);
    }
    return result;
}

struct PlannedEntry {
    std::uint64_t index = 0;
    std::optional<fs::path> relative; // nothing: skipped without a progress step
    bool folder = false;
    bool name_unreadable = false;
    std::uint64_t size = 0; // declared
};

// One file entry written through `archive`, and when its data was damaged, which of the archive's
// files it read.
struct LoggedWrite {
    EntryWrite write;
    std::vector<std::size_t> files_read;
};

LoggedWrite write_logged(platform::ZipArchive& archive, platform::ZipReadLog& log, const PlannedEntry& entry,
                         const fs::path& contents, std::span<char> buffer, bool flush) {
    (void)log.take_files_read();
    LoggedWrite out{write_file_entry(archive, entry.index, contents / *entry.relative, buffer, flush), {}};
    if (out.write.end == EntryEnd::Damaged && log.file_error())
        out.write = {EntryEnd::DiskError, *log.file_error()};
    if (out.write.end == EntryEnd::Damaged) out.files_read = log.take_files_read();
    return out;
}

void add_new(std::vector<std::size_t>& to, const std::vector<std::size_t>& files) {
    for (std::size_t file : files)
        if (std::find(to.begin(), to.end(), file) == to.end()) to.push_back(file);
}

// The file entries the threads share out, largest first so that no long entry starts last, and
// what they found. Each thread takes the next entry by `next`; the rest is under `mutex`.
struct FileQueue {
    std::vector<const PlannedEntry*> entries;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};

    std::mutex mutex;
    std::condition_variable changed;
    std::uint64_t completed = 0;
    std::uint64_t failures = 0;
    std::optional<std::string> disk_error;
    std::vector<std::size_t> damaged; // indices of the archive's files
    unsigned running = 0;
    bool flush_each = false; // each file flushed to the disk before its rename
};

// One thread's share: entries from the queue until it is empty or a disk error stops everyone.
// `after_entry` runs after each, outside the queue's lock.
void write_queued_files(platform::ZipArchive& archive, platform::ZipReadLog& log, const fs::path& contents,
                        FileQueue& queue, const std::function<void()>& after_entry) {
    auto buffer = std::make_unique<char[]>(EXTRACT_BUFFER_BYTES);
    const std::span<char> view(buffer.get(), EXTRACT_BUFFER_BYTES);
    while (!queue.stop) {
        const std::size_t at = queue.next.fetch_add(1);
        if (at >= queue.entries.size()) break;
        LoggedWrite written =
            write_logged(archive, log, *queue.entries[at], contents, view, queue.flush_each);
        {
            std::lock_guard lock(queue.mutex);
            ++queue.completed;
            if (written.write.end == EntryEnd::DiskError) {
                if (!queue.disk_error) queue.disk_error = std::move(written.write.error);
                queue.stop = true;
            } else if (written.write.end != EntryEnd::Written) {
                ++queue.failures;
            }
            add_new(queue.damaged, written.files_read);
        }
        after_entry();
    }
}

// A thread's own reader over the archive's files.
struct ThreadReader {
    std::optional<platform::ZipArchive> archive;
    std::shared_ptr<platform::ZipReadLog> log;
    std::string error;
};

ThreadReader open_reader(const GameArchive& game) {
    ThreadReader r;
    auto source = platform::ZipByteSource::open_parts(game.files);
    if (!source) {
        r.error = source.error();
        return r;
    }
    r.log = source->read_log();
    auto archive = platform::ZipArchive::open(std::move(*source));
    if (!archive) {
        r.error = r.log->file_error() ? *r.log->file_error() : archive.error();
        return r;
    }
    r.archive.emplace(std::move(*archive));
    return r;
}

// Empties the queue on up to one thread per usable core: the first borrows `archive` (this thread
// only waits meanwhile), every other opens its own reader. `progress` is told the entries completed
// so far, always on this thread. Without any thread this thread does the work.
void write_files_on_threads(const GameArchive& game, platform::ZipArchive& archive, platform::ZipReadLog& log,
                            const fs::path& contents, FileQueue& queue,
                            const std::function<void(std::uint64_t)>& progress) {
    auto completed = [&] {
        std::lock_guard lock(queue.mutex);
        return queue.completed;
    };
    const unsigned count = static_cast<unsigned>(
        std::min<std::size_t>({platform::usable_cores(), MAX_EXTRACT_THREADS, queue.entries.size()}));
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < count; ++t) {
        auto work = [&, first = t == 0] {
            ThreadReader own;
            if (!first) own = open_reader(game);
            platform::ZipArchive* reader = first ? &archive : own.archive ? &*own.archive : nullptr;
            if (reader) {
                write_queued_files(*reader, first ? log : *own.log, contents, queue,
                                   [&] { queue.changed.notify_one(); });
            }
            std::lock_guard lock(queue.mutex);
            if (!reader) {
                if (!queue.disk_error) queue.disk_error = own.error;
                queue.stop = true;
            }
            --queue.running;
            queue.changed.notify_one();
        };
        std::lock_guard lock(queue.mutex);
        try {
            threads.emplace_back(work);
            ++queue.running;
        } catch (const std::system_error&) {
            break; // the threads that started do the work
        }
    }
    if (threads.empty()) {
        write_queued_files(archive, log, contents, queue, [&] { progress(completed()); });
        return;
    }
    std::unique_lock lock(queue.mutex);
    for (std::uint64_t seen = 0; queue.running > 0 || seen != queue.completed;) {
        queue.changed.wait(lock, [&] { return queue.completed != seen || queue.running == 0; });
        seen = queue.completed;
        lock.unlock();
        progress(seen);
        lock.lock();
    }
    lock.unlock();
    for (std::thread& t : threads)
        t.join();
}

// The names in each of `folders` on the disk (the renames into them), and those of the folders
// made for them up to `top`, which holds them all.
Result<Done> sync_folders(const std::set<fs::path>& folders, const fs::path& top) {
    std::set<fs::path> all;
    for (fs::path folder : folders) {
        while (all.insert(folder).second && folder != top && folder.has_relative_path())
            folder = folder.parent_path();
    }
    for (const fs::path& folder : all)
        if (auto synced = platform::sync_folder(folder); !synced) return synced;
    return Done{};
}

} // namespace

std::optional<std::string> unholdable_name_reason(std::string_view part) {
    for (char c : part) {
        if (static_cast<unsigned char>(c) < 0x20) return "has a control character";
        if (std::string_view("<>:\"|?*").find(c) != std::string_view::npos)
            return fmt::format("has a '{}', which Windows file names cannot", c);
    }
    if (!part.empty() && (part.back() == '.' || part.back() == ' '))
        return "ends in a dot or a space, which Windows drops";
    // A device name stays a device with any extension ("aux.json" is the AUX device).
    std::string stem(part.substr(0, part.find('.')));
    while (!stem.empty() && stem.back() == ' ')
        stem.pop_back();
    for (auto& c : stem)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    static constexpr std::string_view DEVICES[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    const bool numbered = stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) &&
                          stem[3] >= '1' && stem[3] <= '9';
    if (numbered || std::find(std::begin(DEVICES), std::end(DEVICES), stem) != std::end(DEVICES))
        return "is a device name on Windows";
    return std::nullopt;
}

std::optional<fs::path> contents_relative_path(std::string_view name) {
    while (name.starts_with(CONTENTS_PREFIX))
        name.remove_prefix(CONTENTS_PREFIX.size());
    while (name.starts_with('/'))
        name.remove_prefix(1);
    if (name.empty() || name.front() == '\\') return std::nullopt;

    fs::path rel;
    while (!name.empty()) {
        auto cut = name.find_first_of("/\\");
        std::string_view part = name.substr(0, cut);
        name = cut == std::string_view::npos ? std::string_view() : name.substr(cut + 1);
        if (part.empty() || part == ".") continue;
        // ':' makes a drive ("C:") or an NTFS stream ("b:c") on Windows: refused everywhere, so an
        // archive installs alike on every platform.
        if (is_dots_and_spaces(part) || part.find(':') != std::string_view::npos) return std::nullopt;
        rel /= platform::path_from_utf8(part);
    }
    if (rel.empty() || rel.has_root_name() || rel.has_root_directory()) return std::nullopt;
    return rel;
}

ExtractionResult extract_archive(const GameArchive& game, const fs::path& install_root, const JobContext& ctx,
                                 const GameDataOptions& options) {
    auto failed = [](std::string text, std::vector<std::size_t> damaged = {}) {
        return ExtractionResult{JobPhase::failed(std::move(text)), std::move(damaged)};
    };
    auto source = platform::ZipByteSource::open_parts(game.files);
    if (!source) return failed(fmt::format("Cannot open zip: {}", source.error()));
    const std::shared_ptr<platform::ZipReadLog> log = source->read_log();
    auto archive = platform::ZipArchive::open(std::move(*source));
    if (!archive) {
        if (log->file_error()) return failed(fmt::format("Disk error: {}", *log->file_error()));
        // The end record and the directory sit at the end of the archive: whatever else the search
        // read on its way, the last file read is the one that lacks them.
        const auto read = log->take_files_read();
        return failed(fmt::format("Invalid archive: {}", archive.error()),
                      read.empty() ? std::vector<std::size_t>{} : std::vector<std::size_t>{read.back()});
    }
    if (!archive->find_entry(std::string(INSTALLED_MARKER_ENTRY)))
        return failed(fmt::format("Not the game data: {} has no {}", game.name, INSTALLED_MARKER_ENTRY));

    const fs::path contents = contents_dir(install_root);
    const fs::path marker_relative = *contents_relative_path(INSTALLED_MARKER_ENTRY);
    const std::uint64_t n = archive->entry_count();
    std::vector<PlannedEntry> plan;     // in directory order, the marker's entries moved to the end
    std::vector<PlannedEntry> marker;   // (an archive may name it more than once)
    std::uint64_t growth = 0;           // what the files add to the disk once all are written
    std::uint64_t largest_replaced = 0; // a new copy sits beside its old file until the rename
    // Names only some systems can hold would install differently on Windows (or not at all there):
    // refused on every platform before anything is written, as a damaged archive.
    struct Named {
        fs::path relative;
        std::string stored;
    };
    std::map<std::u32string, Named> file_names; // by case-folded relative path
    for (std::uint64_t i = 0; i < n; ++i) {
        PlannedEntry entry{i, std::nullopt, false, false, 0};
        const auto name = archive->entry_name(i);
        if (!name) {
            entry.name_unreadable = true;
        } else if ((entry.relative = contents_relative_path(*name))) {
            for (const fs::path& part : *entry.relative) {
                if (auto why = unholdable_name_reason(platform::path_to_utf8(part)))
                    return failed(fmt::format("Damaged archive: the entry \"{}\" {}", *name, *why));
            }
            entry.folder = name->back() == '/' || name->back() == '\\';
            if (!entry.folder) {
                const auto [at, added] = file_names.emplace(folded(*entry.relative), Named{*entry.relative, *name});
                if (!added && at->second.relative != *entry.relative) {
                    return failed(fmt::format(
                        "Damaged archive: the entries \"{}\" and \"{}\" differ only in case, which "
                        "Windows cannot keep apart",
                        at->second.stored, *name));
                }
            }
            if (!entry.folder) {
                const auto declared = archive->entry_size(i);
                const std::uint64_t size = declared ? *declared : 0;
                entry.size = size;
                const std::uint64_t existing =
                    platform::file_size_if_exists(contents / *entry.relative).value_or(0);
                growth += size - std::min(size, existing);
                largest_replaced = std::max(largest_replaced, std::min(size, existing));
            }
        }
        (entry.relative == marker_relative ? marker : plan).push_back(std::move(entry));
    }
    plan.insert(plan.end(), marker.begin(), marker.end());
    if (auto shortage = disk_space_shortage(options, contents, growth + largest_replaced))
        return failed(*shortage);

    // From here on the disk changes; until the marker is back the data does not count as installed.
    std::error_code ec;
    (void)platform::remove_file(installed_marker_path(install_root));
    ctx.record.lock()->installed_marker_removed = true; // shown with the next published step
    fs::create_directories(contents, ec);

    // Progress counts entries done, in whatever order the threads finish them; only this thread
    // publishes, so the steps come in order.
    std::uint64_t done = 0;
    auto count_done = [&](std::uint64_t completed, bool steps) {
        for (; done < completed; ++done) {
            const std::uint64_t k = done + 1;
            if (!steps || !((k - 1) % EXTRACT_PROGRESS_EVERY == 0 || k == n)) continue;
            ctx.publish([&](JobState& s) {
                s.progress = ctx.span.at(static_cast<float>(k) / static_cast<float>(n));
                s.status = fmt::format("{}/{} files", k, n);
            });
        }
    };

    // Folders, unreadable names and skipped entries first: they take no reading. Then every file's
    // folder, once, so the threads never race to create one.
    std::uint64_t failures = 0;
    FileQueue queue;
    std::set<fs::path> parents;
    std::vector<const PlannedEntry*> markers;
    for (const PlannedEntry& entry : plan) {
        if (entry.relative && !entry.folder) {
            parents.insert((contents / *entry.relative).parent_path());
            (*entry.relative == marker_relative ? markers : queue.entries).push_back(&entry);
            continue;
        }
        if (entry.name_unreadable) ++failures; // the directory could not give this entry's name
        if (entry.folder) fs::create_directories(contents / *entry.relative, ec);
        count_done(done + 1, entry.relative.has_value() || entry.name_unreadable);
    }
    for (const fs::path& parent : parents)
        fs::create_directories(parent, ec);
    std::stable_sort(queue.entries.begin(), queue.entries.end(),
                     [](const PlannedEntry* a, const PlannedEntry* b) { return a->size > b->size; });

    const bool whole_file_system =
        options.install_flush == InstallFlush::FileSystem && platform::file_system_sync_available();
    queue.flush_each = !whole_file_system;
    const std::uint64_t before_files = done;
    write_files_on_threads(game, *archive, *log, contents, queue,
                           [&](std::uint64_t completed) { count_done(before_files + completed, true); });
    if (queue.disk_error) return failed(fmt::format("Disk error: {}", *queue.disk_error));
    failures += queue.failures;
    std::vector<std::size_t> damaged = std::move(queue.damaged);

    // Every file and every name on the disk before the marker is: after a power cut the marker
    // never stands over files that were not written.
    if (failures == 0 && !markers.empty()) {
        if (auto on_disk =
                whole_file_system ? platform::sync_file_system(contents) : sync_folders(parents, contents);
            !on_disk)
            return failed(fmt::format("Disk error: {}", on_disk.error()));
    }

    // The marker last, and only after every other entry landed whole.
    auto buffer = std::make_unique<char[]>(EXTRACT_BUFFER_BYTES);
    for (const PlannedEntry* entry : markers) {
        if (failures == 0) {
            const LoggedWrite written = write_logged(
                *archive, *log, *entry, contents, std::span<char>(buffer.get(), EXTRACT_BUFFER_BYTES), true);
            if (written.write.end == EntryEnd::DiskError)
                return failed(fmt::format("Disk error: {}", written.write.error));
            if (written.write.end != EntryEnd::Written) ++failures;
            add_new(damaged, written.files_read);
            if (written.write.end == EntryEnd::Written) {
                if (auto synced = platform::sync_folder((contents / *entry->relative).parent_path()); !synced)
                    return failed(fmt::format("Disk error: {}", synced.error()));
            }
        }
        count_done(done + 1, true);
    }

    std::sort(damaged.begin(), damaged.end());
    if (failures > 0)
        return failed(fmt::format("{} of {} files failed to extract — use Repair Game Data", failures, n),
                      std::move(damaged));
    return {JobPhase::ready(), {}};
}

void extract_game_archive(const GameArchive& archive, const fs::path& install_root, const JobContext& ctx,
                          const GameDataOptions& options) {
    publish_extraction_end(ctx, extract_archive(archive, install_root, ctx, options));
}

void publish_extraction_end(const JobContext& ctx, ExtractionResult result, std::string ready_status) {
    if (!result.phase.is(JobPhaseKind::Ready)) return ctx.fail(std::move(result.phase.failure));
    ctx.publish([&](JobState& s) {
        s.phase = JobPhase::ready();
        s.installed_marker_removed = false;
        s.install_outcome = InstallOutcome::Installed;
        s.progress = 1.0f;
        s.status = std::move(ready_status);
    });
}

GameArchive downloaded_parts(const fs::path& install_root) {
    GameArchive archive{{}, std::string(GAME_ARCHIVE_NAME)};
    for (auto name : PART_NAMES)
        archive.files.push_back(downloads_dir(install_root) / name);
    return archive;
}

} // namespace launcher
