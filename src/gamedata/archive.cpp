#include "gamedata/archive.h"

#include "core/game_data_files.h"
#include "core/install_paths.h"
#include "core/text.h"
#include "platform/cpu.h"
#include "platform/file_copy.h"
#include "platform/files.h"
#include "platform/inflate.h"
#include "platform/log.h"
#include "platform/utf8.h"
#include "platform/zip_archive.h"
#include "platform/zip_directory.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <unordered_map>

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

// Unwritable: nothing can be created there (a read-only folder, a name too long); `error` is the
// whole message, and nothing further is tried, since every other entry would fail alike. Held:
// another program kept the old file open past the wait, so the new one could not replace it.
enum class EntryEnd { Written, Damaged, CannotCreate, DiskError, Unwritable, Held };

struct EntryWrite {
    EntryEnd end = EntryEnd::Written;
    std::string error;
};

fs::path partial_path(const fs::path& target) {
    fs::path p = target;
    p += fs::path(PARTIAL_FILE_SUFFIX);
    return p;
}

// A file opened for writing, its folder made when it is missing: the folders of a first install are
// made by the threads that fill them, not one by one before any file is written.
Result<platform::OutputFile> open_in_folder(const fs::path& file, platform::OutputFile::Mode mode) {
    auto out = platform::OutputFile::open(file, mode);
    if (out || !platform::create_folders(file.parent_path())) return out;
    return platform::OutputFile::open(file, mode);
}

// Writes one entry's bytes (from `read`, 0 at the end) beside `target` and renames it over the
// target once it is whole and its CRC matched (and, with `flush`, flushed to the disk); on any
// failure the target is as it was and the partial file is gone. A `fresh` target (its folder was
// new) has no older copy to keep: it is written under its own name, which saves a name and a
// rename, and removed on failure; one that exists after all (a name the archive gives twice) goes
// the usual way.
template <typename Read>
EntryWrite write_entry_bytes(Read&& read, const fs::path& target, std::span<char> buffer, bool flush,
                             bool fresh) {
    auto out = fresh ? open_in_folder(target, platform::OutputFile::Mode::CreateNew)
                     : fail<platform::OutputFile>("");
    const bool in_place = static_cast<bool>(out);
    const fs::path partial = in_place ? fs::path() : partial_path(target);
    if (!in_place) out = open_in_folder(partial, platform::OutputFile::Mode::Truncate);
    if (!out) {
        switch (platform::probe_file_creation(partial)) {
        case platform::Creation::ReadOnly:
            return {EntryEnd::Unwritable, std::string(READ_ONLY_GAME_FOLDER)};
        case platform::Creation::NameTooLong:
            return {EntryEnd::Unwritable,
                    fmt::format("File name too long: {}", cut_line(platform::path_to_utf8(target), 120))};
        default:
            return {EntryEnd::CannotCreate, out.error()};
        }
    }
    EntryWrite result;
    for (;;) {
        auto n = read(buffer);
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
            } else if (in_place) {
                platform::note_disk_step(platform::DiskStep::WrittenInPlace, target);
            } else if (auto replaced = platform::replace_file(partial, target); !replaced) {
                result = {platform::held_by_another_program(replaced.error()) ? EntryEnd::Held
                                                                              : EntryEnd::CannotCreate,
                          replaced.error()};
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
        (void)platform::remove_file(in_place ? target : partial);
    }
    return result;
}

EntryWrite write_file_entry(platform::ZipArchive& archive, std::uint64_t index, const fs::path& target,
                            std::span<char> buffer, bool flush, bool fresh) {
    auto reader = archive.open_entry(index);
    if (!reader) return {EntryEnd::Damaged, reader.error()};
    return write_entry_bytes([&](std::span<char> out) { return reader->read(out); }, target, buffer, flush,
                             fresh);
}

std::string stop_text(const EntryWrite& write) {
    return write.end == EntryEnd::Unwritable ? write.error : fmt::format("Disk error: {}", write.error);
}

struct PlannedEntry {
    std::uint64_t index = 0;
    // Below the contents folder, in the platform's own form (a path object keeps its components
    // apart as well, three times the memory over tens of thousands of entries); nothing: skipped
    // without a progress step.
    std::optional<fs::path::string_type> relative;

    fs::path under(const fs::path& contents) const { return contents / fs::path(*relative); }
    bool folder = false;
    bool name_unreadable = false;
    bool fresh = false;     // a file whose folder did not exist: no older copy of it to keep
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
    LoggedWrite out{write_file_entry(archive, entry.index, entry.under(contents), buffer, flush, entry.fresh),
                    {}};
    if (out.write.end == EntryEnd::Damaged && log.file_error())
        out.write = {EntryEnd::DiskError, *log.file_error()};
    if (out.write.end == EntryEnd::Damaged) out.files_read = log.take_files_read();
    return out;
}

void add_new(std::vector<std::size_t>& to, const std::vector<std::size_t>& files) {
    for (std::size_t file : files)
        if (std::find(to.begin(), to.end(), file) == to.end()) to.push_back(file);
}

// Writes one planned file entry on a thread; the buffer is the thread's own.
using WriteOne = std::function<LoggedWrite(const PlannedEntry&, std::span<char>, bool flush)>;

// A thread's reader over the one shared directory: its own files and decoder, nothing shared but
// the table.
struct TableReader {
    platform::PartsReader parts;
    platform::EntryDecoder decoder;
    platform::ZipEntryStream stream{parts, decoder};

    explicit TableReader(platform::PartsReader p) : parts(std::move(p)) {}

    LoggedWrite write(const platform::ZipEntryLocation& at, const fs::path& target, std::span<char> buffer,
                      bool flush, bool fresh) {
        (void)parts.take_files_read();
        LoggedWrite out;
        if (auto opened = stream.open(at); !opened)
            out.write = {EntryEnd::Damaged, opened.error()};
        else
            out.write = write_entry_bytes([&](std::span<char> b) { return stream.read(b); }, target, buffer,
                                          flush, fresh);
        if (out.write.end == EntryEnd::Damaged && parts.file_error())
            out.write = {EntryEnd::DiskError, *parts.file_error()};
        if (out.write.end == EntryEnd::Damaged) out.files_read = parts.take_files_read();
        return out;
    }
};

// The file entries the threads share out, largest first so that no long entry starts last, and
// what they found. Each thread takes the next entry by `next` and counts it in `completed`; the
// job's thread is woken only at a progress step (every EXTRACT_PROGRESS_EVERY entries) and when a
// thread ends, not for every file. The rest is under `mutex`.
struct FileQueue {
    std::vector<const PlannedEntry*> entries;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> completed{0};
    std::uint64_t steps_before = 0; // entries counted before the files: where the steps fall

    std::mutex mutex;
    std::condition_variable changed;
    std::uint64_t failures = 0;
    std::optional<std::string> stop_reason; // the job's failure text once something stopped everyone
    std::vector<std::size_t> damaged;       // indices of the archive's files
    const PlannedEntry* held = nullptr;     // the first entry whose old file another program held
    unsigned running = 0;
    bool flush_each = false; // each file flushed to the disk before its rename

    bool at_step(std::uint64_t done) const {
        return (steps_before + done - 1) % EXTRACT_PROGRESS_EVERY == 0 || done == entries.size();
    }
};

// One thread's share: entries from the queue until it is empty or a disk error stops everyone.
// `at_step` runs after an entry that makes a progress step, outside the queue's lock.
void write_queued_files(const WriteOne& write_one, FileQueue& queue, const std::function<void()>& at_step) {
    auto buffer = std::make_unique<char[]>(EXTRACT_BUFFER_BYTES);
    const std::span<char> view(buffer.get(), EXTRACT_BUFFER_BYTES);
    while (!queue.stop) {
        const std::size_t at = queue.next.fetch_add(1);
        if (at >= queue.entries.size()) break;
        LoggedWrite written = write_one(*queue.entries[at], view, queue.flush_each);
        if (written.write.end != EntryEnd::Written || !written.files_read.empty()) {
            std::lock_guard lock(queue.mutex);
            if (written.write.end == EntryEnd::DiskError || written.write.end == EntryEnd::Unwritable) {
                if (!queue.stop_reason) queue.stop_reason = stop_text(written.write);
                queue.stop = true;
            } else if (written.write.end != EntryEnd::Written) {
                ++queue.failures;
                if (written.write.end == EntryEnd::Held && !queue.held) queue.held = queue.entries[at];
            }
            add_new(queue.damaged, written.files_read);
        }
        if (queue.at_step(queue.completed.fetch_add(1) + 1)) at_step();
    }
}

// A thread's own libzip reader over the archive's files, for archives the shared directory does
// not cover.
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

// How a thread gets its entries' bytes: from the shared directory with a reader of its own, or
// (without one) the first thread through `archive`, every other through a libzip reader of its own.
struct EntrySources {
    const GameArchive& game;
    const fs::path& contents;
    const std::vector<platform::ZipEntryLocation>* table; // the shared directory, if read
    platform::ZipArchive* archive;                        // the job's own (only without a table)
    platform::ZipReadLog* log;

    // The thread's writer and what keeps it alive; an empty writer with the error when none opens.
    struct Thread {
        std::optional<TableReader> table_reader;
        ThreadReader own;
        WriteOne write;
        std::string error;
    };
    void open(Thread& t, bool first) const {
        if (table) {
            auto parts = platform::PartsReader::open(game.files);
            if (!parts) {
                t.error = parts.error();
                return;
            }
            t.table_reader.emplace(std::move(*parts));
            t.write = [this, &t](const PlannedEntry& e, std::span<char> buffer, bool flush) {
                return t.table_reader->write((*table)[e.index], e.under(contents), buffer, flush, e.fresh);
            };
            return;
        }
        platform::ZipArchive* reader = archive;
        platform::ZipReadLog* reader_log = log;
        if (!first) {
            t.own = open_reader(game);
            if (!t.own.archive) {
                t.error = t.own.error;
                return;
            }
            reader = &*t.own.archive;
            reader_log = t.own.log.get();
        }
        t.write = [this, reader, reader_log](const PlannedEntry& e, std::span<char> buffer, bool flush) {
            return write_logged(*reader, *reader_log, e, contents, buffer, flush);
        };
    }
};

// Empties the queue on up to one thread per usable core. `progress` is told the entries completed
// so far, always on this thread. Without any thread this thread does the work.
void write_files_on_threads(const EntrySources& sources, FileQueue& queue,
                            const std::function<void(std::uint64_t)>& progress) {
    const unsigned count = static_cast<unsigned>(
        std::min<std::size_t>({platform::usable_cores(), MAX_EXTRACT_THREADS, queue.entries.size()}));
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < count; ++t) {
        auto work = [&, first = t == 0] {
            EntrySources::Thread mine;
            sources.open(mine, first);
            if (mine.write) {
                write_queued_files(mine.write, queue, [&] {
                    std::lock_guard lock(queue.mutex);
                    queue.changed.notify_one();
                });
            }
            std::lock_guard lock(queue.mutex);
            if (!mine.write) {
                if (!queue.stop_reason) queue.stop_reason = fmt::format("Disk error: {}", mine.error);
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
        EntrySources::Thread mine;
        sources.open(mine, true);
        if (!mine.write) {
            queue.stop_reason = fmt::format("Disk error: {}", mine.error);
            return;
        }
        write_queued_files(mine.write, queue, [&] { progress(queue.completed.load()); });
        progress(queue.completed.load());
        return;
    }
    std::unique_lock lock(queue.mutex);
    for (std::uint64_t seen = 0; queue.running > 0 || seen != queue.completed.load();) {
        queue.changed.wait(lock, [&] { return queue.completed.load() != seen || queue.running == 0; });
        seen = queue.completed.load();
        lock.unlock();
        progress(seen);
        lock.lock();
    }
    lock.unlock();
    for (std::thread& t : threads)
        t.join();
}

// The directory read once for every thread, when it says of each file entry what the archive's own
// reading said (size) and the decoder can read it; else nothing, and the threads use libzip.
std::optional<std::vector<platform::ZipEntryLocation>>
shared_directory(const GameArchive& game, const std::vector<PlannedEntry>& plan, std::uint64_t entries) {
    auto parts = platform::PartsReader::open(game.files);
    if (!parts) return std::nullopt;
    auto table = platform::read_zip_directory(*parts);
    if (!table || table->size() != entries) return std::nullopt;
    for (const PlannedEntry& e : plan) {
        if (!e.relative || e.folder) continue;
        const platform::ZipEntryLocation& at = (*table)[static_cast<std::size_t>(e.index)];
        if (!at.decodable() || at.size != e.size) return std::nullopt;
    }
    return std::move(*table);
}

// While the files are written, the file system is flushed again and again on a thread of its own:
// the system's write-back may wait minutes before it starts, and so the disk writes beside the
// extraction instead of all at once in the flush before the marker. The system's flusher threads
// do the writing, not the extraction's. Failures are left to that last flush, which reports them.
class BackgroundFlush {
  public:
    explicit BackgroundFlush(fs::path folder) {
        try {
            thread_ = std::thread([this, folder = std::move(folder)] {
                std::unique_lock lock(mutex_);
                while (!stop_) {
                    lock.unlock();
                    (void)platform::sync_file_system(folder);
                    lock.lock();
                    changed_.wait_for(lock, BACKGROUND_FLUSH_PAUSE, [this] { return stop_; });
                }
            });
        } catch (const std::system_error&) {
            // Without it the last flush does all the writing.
        }
    }
    BackgroundFlush(const BackgroundFlush&) = delete;
    BackgroundFlush& operator=(const BackgroundFlush&) = delete;
    // Waits for a flush under way.
    ~BackgroundFlush() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_one();
        if (thread_.joinable()) thread_.join();
    }

  private:
    static constexpr std::chrono::milliseconds BACKGROUND_FLUSH_PAUSE{100};
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stop_ = false;
    std::thread thread_;
};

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

EntryPath contents_relative_path(std::string_view stored_name) {
    std::string_view name = stored_name;
    while (name.starts_with(CONTENTS_PREFIX))
        name.remove_prefix(CONTENTS_PREFIX.size());
    while (name.starts_with('/'))
        name.remove_prefix(1);
    if (name.empty() || name.front() == '\\') return {};

    // Every part is looked at as text before any becomes a path: on Windows "a:b" would make a path
    // with a drive of its own, and the name check would never see it.
    std::vector<std::string_view> parts;
    while (!name.empty()) {
        auto cut = name.find_first_of("/\\");
        std::string_view part = name.substr(0, cut);
        name = cut == std::string_view::npos ? std::string_view() : name.substr(cut + 1);
        if (part.empty() || part == ".") continue;
        if (is_dots_and_spaces(part)) return {};
        parts.push_back(part);
    }
    if (parts.empty()) return {};
    // "C:/..." is a whole drive: it leaves the folder. A ':' anywhere else is a name Windows cannot
    // hold, refused below like the others.
    const std::string_view first = parts.front();
    if (first.size() == 2 && first[1] == ':' && std::isalpha(static_cast<unsigned char>(first[0]))) return {};
    for (std::string_view part : parts) {
        if (auto why = unholdable_name_reason(part))
            return {std::nullopt, fmt::format("Damaged archive: the entry \"{}\" {}", stored_name, *why)};
    }
    fs::path rel;
    for (std::string_view part : parts)
        rel /= platform::path_from_utf8(part);
    if (rel.empty() || rel.has_root_name() || rel.has_root_directory()) return {};
    return {std::move(rel), std::nullopt};
}

// The central directory with its names, read straight from the archive's files: about half of what
// libzip keeps an entry while the plan is made. Nothing where libzip is to read it instead, to say
// what is wrong in its own words: a directory this reader does not understand for certain, or a
// name flagged as UTF-8 that is not (which libzip refuses).
std::optional<platform::CentralDirectory> plain_directory(const GameArchive& game) {
    auto parts = platform::PartsReader::open(game.files);
    if (!parts) return std::nullopt;
    auto read = [&parts](std::uint64_t offset, std::uint64_t length) -> Result<std::string> {
        std::string bytes(static_cast<std::size_t>(length), '\0');
        if (auto got = parts->read_exact(offset, bytes); !got) return fail<std::string>(got.error());
        return bytes;
    };
    auto directory = platform::read_central_directory(parts->size(), read);
    if (!directory || parts->file_error()) return std::nullopt;
    constexpr std::uint16_t UTF8_FLAG = 0x800;
    for (const platform::DirectoryEntry& e : directory->entries)
        if ((e.flags & UTF8_FLAG) && platform::utf8_lossy(e.name) != e.name) return std::nullopt;
    return std::move(*directory);
}

// libzip's reader over the archive, or why it cannot be opened as the extraction says it.
struct LibzipOpen {
    std::optional<platform::ZipArchive> zip;
    std::shared_ptr<platform::ZipReadLog> log;
    std::optional<ExtractionResult> failure;
};

LibzipOpen open_with_libzip(const GameArchive& game) {
    auto failed = [](std::string text, std::vector<std::size_t> damaged = {}) {
        return LibzipOpen{std::nullopt, nullptr,
                          ExtractionResult{GameDataPhase::failed(std::move(text)), std::move(damaged)}};
    };
    auto source = platform::ZipByteSource::open_parts(game.files);
    if (!source) return failed(fmt::format("Cannot open zip: {}", source.error()));
    std::shared_ptr<platform::ZipReadLog> log = source->read_log();
    auto archive = platform::ZipArchive::open(std::move(*source));
    if (!archive) {
        if (log->file_error()) return failed(fmt::format("Disk error: {}", *log->file_error()));
        // The end record and the directory sit at the end of the archive: whatever else the search
        // read on its way, the last file read is the one that lacks them.
        const auto read = log->take_files_read();
        return failed(fmt::format("Invalid archive: {}", archive.error()),
                      read.empty() ? std::vector<std::size_t>{} : std::vector<std::size_t>{read.back()});
    }
    return LibzipOpen{std::move(*archive), std::move(log), std::nullopt};
}

ExtractionResult extract_archive(const GameArchive& game, const fs::path& install_root,
                                 const GameDataTask& ctx, const GameDataOptions& options) {
    auto failed = [](std::string text, std::vector<std::size_t> damaged = {}) {
        return ExtractionResult{GameDataPhase::failed(std::move(text)), std::move(damaged)};
    };
    // The plan reads names and sizes from the plain directory, else from libzip's.
    std::optional<platform::CentralDirectory> directory = plain_directory(game);
    std::optional<platform::ZipArchive> zip;
    std::shared_ptr<platform::ZipReadLog> log;
    if (!directory) {
        LibzipOpen opened = open_with_libzip(game);
        if (opened.failure) return std::move(*opened.failure);
        zip = std::move(opened.zip);
        log = std::move(opened.log);
    }
    const auto entry_name = [&](std::uint64_t i) -> std::optional<std::string> {
        if (directory) return directory->entries[static_cast<std::size_t>(i)].name;
        return zip->entry_name(i);
    };
    const auto entry_size = [&](std::uint64_t i) -> std::optional<std::uint64_t> {
        if (directory) return directory->entries[static_cast<std::size_t>(i)].size;
        auto size = zip->entry_size(i);
        return size ? std::optional(*size) : std::nullopt;
    };
    const bool has_marker =
        directory
            ? std::any_of(directory->entries.begin(), directory->entries.end(),
                          [](const platform::DirectoryEntry& e) { return e.name == INSTALLED_MARKER_ENTRY; })
            : static_cast<bool>(zip->find_entry(std::string(INSTALLED_MARKER_ENTRY)));
    if (!has_marker)
        return failed(fmt::format("Not the game data: {} has no {}", game.name, INSTALLED_MARKER_ENTRY));

    const bool whole_file_system =
        options.install_flush == InstallFlush::FileSystem && platform::file_system_sync_available();
    const fs::path contents = contents_dir(install_root);
    const fs::path marker_relative = *contents_relative_path(INSTALLED_MARKER_ENTRY).relative;
    const std::uint64_t n = directory ? directory->entries.size() : zip->entry_count();
    std::vector<PlannedEntry> plan;     // in directory order, the marker's entries moved to the end
    std::vector<PlannedEntry> marker;   // (an archive may name it more than once)
    std::uint64_t growth = 0;           // what the files add to the disk once all are written
    std::uint64_t largest_replaced = 0; // a new copy sits beside its old file until the rename
    // Names only some systems can hold would install differently on Windows (or not at all there):
    // refused on every platform before anything is written, as a damaged archive.
    // By a hash of the case-folded relative path, the first entry of each such path: a few words an
    // entry over tens of thousands (the names themselves are the directory's to give again).
    std::unordered_multimap<std::uint64_t, std::uint64_t> file_names;
    // Each file's folder, and whether it was there before: in a folder that was not, no file can
    // be, so a first install looks up each folder once instead of each file.
    std::unordered_map<fs::path::string_type, bool> folders;
    file_names.reserve(static_cast<std::size_t>(n));
    for (std::uint64_t i = 0; i < n; ++i) {
        PlannedEntry entry{i, std::nullopt, false, false, 0};
        const auto name = entry_name(i);
        if (!name) {
            entry.name_unreadable = true;
        } else if (EntryPath place = contents_relative_path(*name); place.refusal) {
            return failed(std::move(*place.refusal));
        } else if (place.relative) {
            const std::optional<fs::path>& relative = place.relative;
            entry.relative = relative->native();
            entry.folder = name->back() == '/' || name->back() == '\\';
            if (!entry.folder) {
                const std::u32string key = folded(*relative);
                const std::uint64_t hash = std::hash<std::u32string>{}(key);
                bool seen = false;
                for (auto [at, end] = file_names.equal_range(hash); at != end && !seen; ++at) {
                    const auto first_name = entry_name(at->second);
                    const auto first =
                        first_name ? contents_relative_path(*first_name).relative : std::nullopt;
                    if (!first || folded(*first) != key) continue; // another path, same hash
                    if (*first != *relative) {
                        return failed(fmt::format(
                            "Damaged archive: the entries \"{}\" and \"{}\" differ only in case, which "
                            "Windows cannot keep apart",
                            *first_name, *name));
                    }
                    seen = true;
                }
                if (!seen) file_names.emplace(hash, i);
            }
            if (!entry.folder) {
                const std::uint64_t size = entry_size(i).value_or(0);
                entry.size = size;
                // The folder's name from the strings alone: building paths for every entry is most
                // of the plan's time on a first install.
                const fs::path::string_type& below = *entry.relative;
                const auto cut = below.find_last_of(fs::path::preferred_separator);
                fs::path::string_type parent = contents.native();
                if (cut != fs::path::string_type::npos) {
                    parent += fs::path::preferred_separator;
                    parent.append(below, 0, cut);
                }
                auto [folder, added] = folders.try_emplace(std::move(parent), false);
                if (added) {
                    std::error_code ec;
                    folder->second = fs::is_directory(fs::path(folder->first), ec);
                }
                entry.fresh = !folder->second;
                const std::uint64_t existing =
                    folder->second ? platform::file_size_if_exists(entry.under(contents)).value_or(0) : 0;
                growth += size - std::min(size, existing);
                largest_replaced = std::max(largest_replaced, std::min(size, existing));
            }
        }
        // The marker's name must never reach the disk ahead of its bytes: always through a rename.
        if (entry.relative == marker_relative.native()) entry.fresh = false;
        (entry.relative == marker_relative.native() ? marker : plan).push_back(std::move(entry));
    }
    plan.insert(plan.end(), marker.begin(), marker.end());
    if (auto shortage = disk_space_shortage(options, contents, growth + largest_replaced))
        return failed(*shortage);
    // One directory for every thread; the names are not needed past the plan. They go first (libzip
    // keeps about 300 bytes an entry, the plain directory half), so the two are never held at once;
    // an archive the table does not cover is opened by libzip again.
    zip.reset();
    directory.reset();
    const auto table = shared_directory(game, plan, n);
    if (!table) {
        LibzipOpen again = open_with_libzip(game);
        if (again.failure) return std::move(*again.failure);
        zip = std::move(again.zip);
        log = std::move(again.log);
    }

    // From here on the disk changes; until the marker is back the data does not count as installed.
    if (options.forget_install) options.forget_install();
    (void)platform::remove_file(installed_marker_path(install_root));
    ctx.record.lock()->installed_marker_removed = true; // shown with the next published step
    (void)platform::create_folders(contents);

    // Progress counts entries done, in whatever order the threads finish them; only this thread
    // publishes, so the steps come in order.
    std::uint64_t done = 0;
    auto count_done = [&](std::uint64_t completed, bool steps) {
        for (; done < completed; ++done) {
            const std::uint64_t k = done + 1;
            if (!steps || !((k - 1) % EXTRACT_PROGRESS_EVERY == 0 || k == n)) continue;
            ctx.publish([&](GameDataState& s) {
                s.progress = ctx.span.at(static_cast<float>(k) / static_cast<float>(n));
                s.status = fmt::format("{}/{} files", k, n);
            });
        }
    };

    // Folders, unreadable names and skipped entries first: they take no reading.
    std::uint64_t failures = 0;
    FileQueue queue;
    std::vector<const PlannedEntry*> markers;
    for (const PlannedEntry& entry : plan) {
        if (entry.relative && !entry.folder) {
            (*entry.relative == marker_relative.native() ? markers : queue.entries).push_back(&entry);
            continue;
        }
        if (entry.name_unreadable) ++failures; // the directory could not give this entry's name
        if (entry.folder) (void)platform::create_folders(entry.under(contents));
        count_done(done + 1, entry.relative.has_value() || entry.name_unreadable);
    }
    // A folder that was not there is made by the first thread to write into it (open_in_folder);
    // the marker's is made now, since a flush per file syncs it with the others before the marker.
    if (!markers.empty()) (void)platform::create_folders(markers.front()->under(contents).parent_path());
    std::set<fs::path> parents; // whose names a flush per file syncs
    if (!whole_file_system)
        for (const auto& [folder, existed] : folders)
            parents.insert(fs::path(folder));
    std::stable_sort(queue.entries.begin(), queue.entries.end(),
                     [](const PlannedEntry* a, const PlannedEntry* b) { return a->size > b->size; });

    queue.flush_each = !whole_file_system;
    const std::uint64_t before_files = done;
    queue.steps_before = before_files;
    const EntrySources sources{game, contents, table ? &*table : nullptr, table ? nullptr : &*zip, log.get()};
    {
        std::optional<BackgroundFlush> early;
        if (whole_file_system) early.emplace(contents);
        write_files_on_threads(sources, queue,
                               [&](std::uint64_t completed) { count_done(before_files + completed, true); });
    }
    if (queue.stop_reason) return failed(*queue.stop_reason);
    failures += queue.failures;
    const PlannedEntry* held = queue.held;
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
    EntrySources::Thread here;
    for (const PlannedEntry* entry : markers) {
        if (failures == 0) {
            if (!here.write) sources.open(here, true);
            if (!here.write) return failed(fmt::format("Disk error: {}", here.error));
            const LoggedWrite written =
                here.write(*entry, std::span<char>(buffer.get(), EXTRACT_BUFFER_BYTES), true);
            if (written.write.end == EntryEnd::DiskError || written.write.end == EntryEnd::Unwritable)
                return failed(stop_text(written.write));
            if (written.write.end != EntryEnd::Written) ++failures;
            if (written.write.end == EntryEnd::Held && !held) held = entry;
            add_new(damaged, written.files_read);
            if (written.write.end == EntryEnd::Written) {
                if (auto synced = platform::sync_folder(entry->under(contents).parent_path()); !synced)
                    return failed(fmt::format("Disk error: {}", synced.error()));
            }
        }
        count_done(done + 1, true);
    }

    platform::log_info("extraction of {}: {} entries, {} files, {} failed", game.name, n,
                       queue.entries.size() + markers.size(), failures);
    std::sort(damaged.begin(), damaged.end());
    // A file another program holds is named, or the player would look for damage that is not there.
    if (failures > 0 && held)
        return failed(fmt::format("{} of {} files failed to extract — {} holds {}; use Repair Game Data once "
                                  "it lets go",
                                  failures, n, platform::FILE_HOLDER,
                                  platform::path_to_utf8(fs::path(*held->relative))),
                      std::move(damaged));
    if (failures > 0)
        return failed(fmt::format("{} of {} files failed to extract — use Repair Game Data", failures, n),
                      std::move(damaged));
    return {GameDataPhase::ready(), {}};
}

void extract_game_archive(const GameArchive& archive, const fs::path& install_root, const GameDataTask& ctx,
                          const GameDataOptions& options) {
    publish_extraction_end(ctx, extract_archive(archive, install_root, ctx, options));
}

void publish_extraction_end(const GameDataTask& ctx, ExtractionResult result, std::string ready_status) {
    if (!result.phase.is(GameDataPhaseKind::Ready)) return ctx.fail(std::move(result.phase.failure));
    ctx.publish([&](GameDataState& s) {
        s.phase = GameDataPhase::ready();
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
