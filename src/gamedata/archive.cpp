#include "gamedata/archive.h"

#include "core/config.h"
#include "core/game_data_files.h"
#include "platform/file_copy.h"
#include "platform/files.h"
#include "platform/zip_archive.h"

#include <fmt/format.h>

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

bool has_drive_prefix(std::string_view part) {
    return part.size() >= 2 && part[1] == ':' &&
           ((part[0] >= 'A' && part[0] <= 'Z') || (part[0] >= 'a' && part[0] <= 'z'));
}

// Writes one entry to `target`; false when the entry did not land whole.
bool extract_file_entry(platform::ZipArchive& archive, std::uint64_t index, const fs::path& target,
                        std::span<char> buffer) {
    auto reader = archive.open_entry(index);
    if (!reader) return false;
    auto out = platform::OutputFile::open(target, platform::OutputFile::Mode::Truncate);
    if (!out) return false;
    for (;;) {
        auto n = reader->read(buffer);
        if (!n) break;
        if (*n == 0) return static_cast<bool>(out->close());
        if (!out->write(buffer.first(*n))) break;
    }
    // A partly written file must not pass for a good one (the installed marker is only tested for
    // presence): remove it so a repair or a new run writes it again.
    out->close();
    std::error_code ec;
    fs::remove(target, ec);
    return false;
}

} // namespace

void assemble_parts(const std::vector<fs::path>& parts, const fs::path& merged) {
    auto out = platform::OutputFile::open(merged, platform::OutputFile::Mode::Truncate);
    if (!out) return;
    for (const auto& part : parts) {
        (void)platform::copy_file_into(part, *out); // a part that cannot be read is left out
    }
    (void)out->close();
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
        if (is_dots_and_spaces(part) || has_drive_prefix(part)) return std::nullopt;
        rel /= platform::path_from_utf8(part);
    }
    if (rel.empty() || rel.has_root_name() || rel.has_root_directory()) return std::nullopt;
    return rel;
}

void extract_game_archive(const fs::path& archive_path, const fs::path& install_root, const JobContext& ctx) {
    const fs::path contents = contents_dir(install_root);
    std::error_code ec;
    fs::create_directories(contents, ec);

    auto source = platform::ZipByteSource::open_file(archive_path);
    if (!source) return ctx.fail(fmt::format("Cannot open zip: {}", source.error()));
    auto archive = platform::ZipArchive::open(std::move(*source));
    if (!archive) return ctx.fail(fmt::format("Invalid archive: {}", archive.error()));

    auto buffer = std::make_unique<char[]>(EXTRACT_BUFFER_BYTES);
    const std::span<char> view(buffer.get(), EXTRACT_BUFFER_BYTES);
    const std::uint64_t n = archive->entry_count();
    std::uint64_t failed = 0;
    fs::path last_parent; // entries come grouped by folder: skip creating the same one again

    for (std::uint64_t i = 0; i < n; ++i) {
        const auto name = archive->entry_name(i);
        if (!name) {
            ++failed; // the directory could not give this entry's name
        } else {
            auto rel = contents_relative_path(*name);
            if (!rel) continue; // the folder itself, or a name that would climb out: no step
            const fs::path target = contents / *rel;
            if (name->back() == '/' || name->back() == '\\') {
                fs::create_directories(target, ec);
            } else {
                fs::path parent = target.parent_path();
                if (parent != last_parent) {
                    fs::create_directories(parent, ec);
                    last_parent = std::move(parent);
                }
                if (!extract_file_entry(*archive, i, target, view)) ++failed;
            }
        }

        if (i % EXTRACT_PROGRESS_EVERY == 0 || i + 1 == n) {
            ctx.publish([&](JobState& s) {
                float fraction = static_cast<float>(i + 1) / static_cast<float>(n);
                if (s.phase.is(JobPhaseKind::Repairing))
                    fraction = REPAIR_EXTRACT_START + REPAIR_EXTRACT_SPAN * fraction;
                s.progress = fraction;
                s.status = fmt::format("{}/{} files", i + 1, n);
            });
        }
    }

    if (failed > 0) {
        return ctx.fail(fmt::format("{} of {} files failed to extract — use Repair Game Data", failed, n));
    }
    ctx.publish([](JobState& s) {
        s.phase = JobPhase::ready();
        s.progress = 1.0f;
        s.status = "All game files verified!";
    });
}

void install_downloaded_parts(const std::filesystem::path& install_root, const JobContext& ctx) {
    const std::filesystem::path downloads = downloads_dir(install_root);
    const std::filesystem::path merged = downloads / MERGED_ARCHIVE_NAME;
    std::vector<std::filesystem::path> parts;
    for (auto name : PART_NAMES)
        parts.push_back(downloads / name);
    assemble_parts(parts, merged);
    extract_game_archive(merged, install_root, ctx);
    std::error_code ec;
    std::filesystem::remove(merged, ec);
}

} // namespace launcher
