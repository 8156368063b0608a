/*
 * Restores one archive entry to its target file, first from archive bytes already on disk and, if
 * those are absent or decode badly, from the host. Both routes end in write_decoded, which takes
 * compressed bytes from a reader built by pull and replaces the target only after decoding ends
 * without error. The host route first collects the entry in a scratch file, because the exact
 * start of its data is known only after the local header has arrived. One disk_error variable,
 * shared by reader and writer, separates a failed read from bad data.
 */
#include "gamedata/entry_restore.h"

#include "platform/file_copy.h"
#include "platform/files.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <system_error>

namespace launcher {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t OUTPUT_BYTES = 512u * 1024u;
constexpr std::uint16_t ENCRYPTED_FLAG = 1u << 0;

// Decodes the entry from `raw` beside `target`, flushes it and renames it over the target.
RestoreOutcome write_decoded(const platform::DirectoryEntry& entry, const fs::path& target,
                             platform::EntryDecoder& decoder, platform::RawEntryRead raw,
                             std::optional<std::string>& raw_disk_error) {
    // Size and CRC come from the central directory, since a ZIP local header may leave them zero
    // when a data descriptor follows the data.
    const platform::EntryFacts facts{entry.method == 8 ? platform::EntryCompression::Deflated
                                                       : platform::EntryCompression::Stored,
                                     entry.size, entry.crc};
    decoder.start(facts, std::move(raw));
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    // Written beside the target, so the final rename stays within one directory and a failed
    // decode leaves the existing file untouched.
    fs::path partial = target;
    partial += ".partial";
    auto out = platform::OutputFile::open(partial, platform::OutputFile::Mode::Truncate);
    if (!out)
        return {RestoreEnd::Failed,
                fmt::format("Cannot write {}: {}", platform::path_to_utf8(target), out.error())};
    auto buffer = std::make_unique<char[]>(OUTPUT_BYTES);
    RestoreOutcome result;
    for (;;) {
        auto n = decoder.read(std::span<char>(buffer.get(), OUTPUT_BYTES));
        if (!n) {
            // The decoder reports a failed raw read and corrupt data alike. Only raw_disk_error
            // tells them apart, and the difference matters: Unusable lets restore_entry turn to
            // the host, DiskError ends the attempt.
            result = raw_disk_error ? RestoreOutcome{RestoreEnd::DiskError, "Disk error: " + *raw_disk_error}
                                    : RestoreOutcome{RestoreEnd::Unusable, n.error()};
            break;
        }
        if (*n == 0) {
            // On the disk before the rename, like every installed file.
            if (auto flushed = out->flush(); !flushed) {
                result = {RestoreEnd::DiskError, "Disk error: " + flushed.error()};
            } else if (auto closed = out->close(); !closed) {
                result = {RestoreEnd::DiskError, "Disk error: " + closed.error()};
            } else if (auto replaced = platform::replace_file(partial, target); !replaced) {
                // "Cannot replace {file}: {reason}", on Windows most often another program holding it.
                std::string text = replaced.error();
                // The cast to unsigned char is needed because toupper is undefined for negative
                // values, which UTF-8 bytes can be as plain char.
                if (!text.empty())
                    text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
                result = {RestoreEnd::Failed, std::move(text)};
            }
            break;
        }
        if (auto w = out->write(std::span<const char>(buffer.get(), *n)); !w) {
            result = {RestoreEnd::DiskError, "Disk error: " + w.error()};
            break;
        }
    }
    // Success leaves result as it was constructed, so this relies on RestoreOutcome defaulting to
    // Restored.
    if (result.end != RestoreEnd::Restored) {
        (void)out->close();
        fs::remove(partial, ec);
    }
    return result;
}

// Pulls [offset, offset + length) in pieces through `read_at`, telling `progress` the bytes pulled.
platform::RawEntryRead pull(std::uint64_t offset, std::uint64_t length,
                            std::function<Result<std::size_t>(std::uint64_t, std::span<char>)> read_at,
                            const std::function<void(std::uint64_t)>& progress,
                            std::optional<std::string>& disk_error) {
    // Everything is captured by copy except disk_error, which must therefore outlive the returned
    // reader. The count in done lives inside the closure, so each reader covers its range once.
    return [=, &disk_error, done = std::uint64_t{0}](std::span<char> out) mutable -> Result<std::size_t> {
        // Caps each read at what is left: for a length of 600000 and a span of 524288, the reads
        // are 524288, then 75712, then 0 as the end.
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), length - done));
        if (want == 0) return std::size_t{0};
        auto got = read_at(offset + done, out.first(want));
        if (!got) {
            disk_error = got.error();
            return got;
        }
        done += *got;
        if (progress) progress(done);
        return got;
    };
}

} // namespace

RestoreOutcome restore_entry(const platform::DirectoryEntry& entry, const fs::path& target,
                             RestoreTools& tools) {
    if ((entry.method != 0 && entry.method != 8) || (entry.flags & ENCRYPTED_FLAG))
        return {RestoreEnd::Unusable,
                fmt::format("{}: compression method {} is not supported", entry.name, entry.method)};
    ArchiveSource& archive = tools.archive;
    const std::uint64_t start = entry.local_header_offset;
    // Past this check start is at most archive.size(), so clamping to that size cannot put
    // guessed_end before start.
    if (start > archive.size())
        return {RestoreEnd::Unusable, entry.name + ": local header beyond the archive"};
    // The directory's extra field stands in for the local one, whose length only the header says.
    const std::uint64_t guessed_end =
        std::min(archive.size(), start + platform::LOCAL_HEADER_BYTES + entry.name_length +
                                     entry.extra_length + entry.compressed_size);
    std::optional<std::string> disk_error;

    // The header is checked first because only its own name and extra lengths give the data
    // offset; the data range is then checked separately. If either step fails, the host route
    // takes over.
    if (archive.on_disk(start, platform::LOCAL_HEADER_BYTES)) {
        auto header = archive.read(start, platform::LOCAL_HEADER_BYTES);
        const auto data = header ? platform::entry_data_offset(entry, *header) : std::nullopt;
        if (data && archive.on_disk(*data, entry.compressed_size)) {
            RestoreOutcome local = write_decoded(
                entry, target, tools.decoder,
                pull(
                    *data, entry.compressed_size,
                    [&](std::uint64_t at, std::span<char> out) { return archive.read_on_disk(at, out); },
                    tools.progress, disk_error),
                disk_error);
            // Restored, Failed and DiskError are final here. Unusable means no raw read failed, so
            // disk_error is still empty when the host route reuses it.
            if (local.end != RestoreEnd::Unusable) return local;
            // Damaged in the part on disk: the host's copy is used instead.
        }
    }

    auto scratch = platform::OutputFile::open(tools.scratch, platform::OutputFile::Mode::Truncate);
    if (!scratch) return {RestoreEnd::DiskError, "Disk error: " + scratch.error()};
    std::uint64_t received = 0;
    // Serves both fetches below, so received runs on across them. It counts header bytes too, and
    // starts from zero even if a local attempt already reported progress.
    auto keep = [&](std::span<const char> bytes) -> Result<Done> {
        if (auto w = scratch->write(bytes); !w) return w;
        received += bytes.size();
        if (tools.progress) tools.progress(received);
        return Done{};
    };
    std::error_code ec;
    auto failed = [&](RestoreOutcome outcome) {
        (void)scratch->close();
        fs::remove(tools.scratch, ec);
        return outcome;
    };
    // The kind of failure is recognised by the text ArchiveSource puts in front, so changing that
    // "Disk error" prefix there would turn disk errors into Failed here.
    auto outcome_of = [](const std::string& error) {
        return RestoreOutcome{error.starts_with("Disk error") ? RestoreEnd::DiskError : RestoreEnd::Failed,
                              error};
    };
    if (auto got = archive.fetch(start, guessed_end - start, keep); !got)
        return failed(outcome_of(got.error()));
    if (auto closed = scratch->close(); !closed)
        return failed({RestoreEnd::DiskError, "Disk error: " + closed.error()});
    auto in = platform::InputFile::open(tools.scratch);
    if (!in) return failed({RestoreEnd::DiskError, "Disk error: " + in.error()});
    std::string header(platform::LOCAL_HEADER_BYTES, '\0');
    auto got = in->read_at(0, header);
    // A short read, as when the archive ends inside the header, counts as no header.
    const auto data = got && *got == platform::LOCAL_HEADER_BYTES ? platform::entry_data_offset(entry, header)
                                                                  : std::nullopt;
    if (!data || *data + entry.compressed_size > archive.size())
        return failed({RestoreEnd::Unusable, entry.name + ": no local header where the directory says"});
    // With start 1000, a 30-byte header, a 20-byte name, no directory extra and 5000 data bytes,
    // guessed_end is 6050. A local extra of 28 puts the data at 1078 and its end at 6078, so 28
    // more bytes are fetched. A shorter local extra only leaves unused bytes at the end.
    if (*data + entry.compressed_size > guessed_end) {
        // The local extra field is longer than the directory's: the rest of the data.
        auto more = platform::OutputFile::open(tools.scratch, platform::OutputFile::Mode::Append);
        if (!more) return failed({RestoreEnd::DiskError, "Disk error: " + more.error()});
        // keep and failed hold scratch by reference, so moving the new handle into it makes both
        // act on the reopened file.
        scratch.value() = std::move(*more);
        // Starts exactly at guessed_end, so the scratch file stays gapless and an archive offset
        // minus start is still the offset in it.
        if (auto rest = archive.fetch(guessed_end, *data + entry.compressed_size - guessed_end, keep); !rest)
            return failed(outcome_of(rest.error()));
        if (auto closed = scratch->close(); !closed)
            return failed({RestoreEnd::DiskError, "Disk error: " + closed.error()});
        in = platform::InputFile::open(tools.scratch);
        if (!in) return failed({RestoreEnd::DiskError, "Disk error: " + in.error()});
    }
    // No progress callback this time, as keep already reported these bytes on arrival. An Unusable
    // result is now final, since the host's copy was the last source.
    RestoreOutcome fetched = write_decoded(
        entry, target, tools.decoder,
        pull(
            *data - start, entry.compressed_size,
            [&](std::uint64_t at, std::span<char> out) { return in->read_at(at, out); }, {}, disk_error),
        disk_error);
    fs::remove(tools.scratch, ec);
    return fetched;
}

} // namespace launcher
