#include "gamedata/archive.h"

#include "core/game_data_files.h"
#include "core/install_paths.h"
#include "platform/file_copy.h"
#include "platform/files.h"
#include "platform/zip_archive.h"

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <system_error>

namespace launcher {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t EXTRACT_BUFFER_BYTES = 512u * 1024u;
constexpr std::string_view CONTENTS_PREFIX = "contents/";

// Made of dots and spaces only: ".." itself, and forms such as ".. " or "..." that Windows trims
// down to "..".
bool is_dots_and_spaces(std::string_view part) {
    if (part.find_first_not_of(". ") != std::string_view::npos) return false;
    return part.find('.') != std::string_view::npos;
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
                            std::span<char> buffer) {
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
            if (auto closed = out->close(); !closed) {
                result = {EntryEnd::DiskError, closed.error()};
            } else if (!platform::replace_file(partial, target)) {
                result = {EntryEnd::CannotCreate, "cannot replace " + platform::path_to_utf8(target)};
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
        std::error_code ec;
        fs::remove(partial, ec);
    }
    return result;
}

struct PlannedEntry {
    std::uint64_t index = 0;
    std::optional<fs::path> relative; // nothing: skipped without a progress step
    bool folder = false;
    bool name_unreadable = false;
};

} // namespace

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
    for (std::uint64_t i = 0; i < n; ++i) {
        PlannedEntry entry{i, std::nullopt, false, false};
        const auto name = archive->entry_name(i);
        if (!name) {
            entry.name_unreadable = true;
        } else if ((entry.relative = contents_relative_path(*name))) {
            entry.folder = name->back() == '/' || name->back() == '\\';
            if (!entry.folder) {
                const auto declared = archive->entry_size(i);
                const std::uint64_t size = declared ? *declared : 0;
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
    fs::remove(installed_marker_path(install_root), ec);
    ctx.job.lock()->installed_marker_removed = true; // shown with the next published step
    fs::create_directories(contents, ec);

    auto buffer = std::make_unique<char[]>(EXTRACT_BUFFER_BYTES);
    const std::span<char> view(buffer.get(), EXTRACT_BUFFER_BYTES);
    std::uint64_t failures = 0;
    std::vector<std::size_t> damaged;
    fs::path last_parent; // entries come grouped by folder: skip creating the same one again

    for (std::uint64_t position = 0; position < plan.size(); ++position) {
        const PlannedEntry& entry = plan[position];
        const bool is_marker = entry.relative == marker_relative;
        if (entry.name_unreadable) {
            ++failures; // the directory could not give this entry's name
        } else if (!entry.relative) {
            continue; // the folder itself, or a name that would climb out: no step
        } else if (is_marker && failures > 0) {
            // Without every other file the data is not installed: the marker stays away.
        } else {
            const fs::path target = contents / *entry.relative;
            if (entry.folder) {
                fs::create_directories(target, ec);
            } else {
                fs::path parent = target.parent_path();
                if (parent != last_parent) {
                    fs::create_directories(parent, ec);
                    last_parent = std::move(parent);
                }
                (void)log->take_files_read();
                EntryWrite written = write_file_entry(*archive, entry.index, target, view);
                if (written.end == EntryEnd::Damaged && log->file_error()) {
                    written = {EntryEnd::DiskError, *log->file_error()};
                }
                if (written.end == EntryEnd::DiskError)
                    return failed(fmt::format("Disk error: {}", written.error));
                if (written.end != EntryEnd::Written) ++failures;
                if (written.end == EntryEnd::Damaged) {
                    for (std::size_t file : log->take_files_read())
                        if (std::find(damaged.begin(), damaged.end(), file) == damaged.end())
                            damaged.push_back(file);
                }
            }
        }

        if (position % EXTRACT_PROGRESS_EVERY == 0 || position + 1 == n) {
            ctx.publish([&](JobState& s) {
                float fraction = static_cast<float>(position + 1) / static_cast<float>(n);
                if (s.phase.is(JobPhaseKind::Repairing))
                    fraction = REPAIR_EXTRACT_START + REPAIR_EXTRACT_SPAN * fraction;
                s.progress = fraction;
                s.status = fmt::format("{}/{} files", position + 1, n);
            });
        }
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

void publish_extraction_end(const JobContext& ctx, ExtractionResult result) {
    if (!result.phase.is(JobPhaseKind::Ready)) return ctx.fail(std::move(result.phase.failure));
    ctx.publish([](JobState& s) {
        s.phase = JobPhase::ready();
        s.installed_marker_removed = false;
        s.progress = 1.0f;
        s.status = "All game files verified!";
    });
}

GameArchive downloaded_parts(const fs::path& install_root) {
    GameArchive archive{{}, std::string(GAME_ARCHIVE_NAME)};
    for (auto name : PART_NAMES)
        archive.files.push_back(downloads_dir(install_root) / name);
    return archive;
}

} // namespace launcher
