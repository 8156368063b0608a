#pragma once
// Small file helpers shared by every subsystem.
#include "platform/result.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace launcher::platform {

// Whole-file read; nothing when the file cannot be opened or read.
std::optional<std::string> read_file_text(const std::filesystem::path& path);
// The same for a file of at most `max_bytes`: a longer one reads as nothing, and no more than
// max_bytes + 1 of it is ever read.
std::optional<std::string> read_file_text_up_to(const std::filesystem::path& path, std::size_t max_bytes);

// Writes `data` to a temporary file beside `path`, flushes it to the disk, then renames it over
// `path` (and, where the system needs it, flushes the folder), so neither a crash, a power cut nor
// a full disk leaves an empty or half-written file behind.
Result<Done> write_file_atomically(const std::filesystem::path& path, std::string_view data);
// The same with the bytes of the file at `source`, copied in a stream whatever its size.
Result<Done> copy_file_atomically(const std::filesystem::path& source, const std::filesystem::path& path);

// Size of a regular file, or nothing when it does not exist or is not a file.
std::optional<std::uint64_t> file_size_if_exists(const std::filesystem::path& path);

// Bytes the current user may still write on the file system that holds `path` (or, while `path` does
// not exist yet, its nearest existing parent); nothing when the system will not say.
std::optional<std::uint64_t> free_disk_space(const std::filesystem::path& path);

// Renames `from` over `to`, replacing an existing file (the platforms differ here), or a folder to
// a name that is free. On Windows a
// file that a virus scanner, an indexer or a sync client holds for a moment is waited for: the
// rename is tried again with a short backoff, about three seconds in all, before it fails with the
// system's text.
Result<Done> replace_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Who keeps a file open for longer than the wait, as the failure texts name it. Only on Windows can
// a program that has a file open keep it from being replaced or deleted; replace_file's and
// remove_file's failure text then ends with FILE_HOLDER + " holds it".
inline constexpr std::string_view FILE_HOLDER = "another program (antivirus, indexer, backup)";
inline bool held_by_another_program(std::string_view failure) {
    return failure.ends_with(" holds it") && failure.find(FILE_HOLDER) != std::string_view::npos;
}

// Creates a folder and the missing ones above it; true when it is there afterwards. On Windows
// also below a path past 260 characters.
bool create_folders(const std::filesystem::path& folder);

// Deletes a file; a file that is not there counts as deleted. Held files are waited for as by
// replace_file.
Result<Done> remove_file(const std::filesystem::path& path);

// Whether a file could be created at `file`, learnt by creating it (it must not exist) and removing
// it again, so a failure elsewhere can say what is wrong instead of the system's bare wording.
enum class Creation { Possible, ReadOnly, NameTooLong, Refused };
Creation probe_file_creation(const std::filesystem::path& file);

// Makes the names created, renamed or removed in `folder` durable: fsync of the folder on POSIX.
// Windows keeps a folder's names in its journal once a rename returns, so there it does nothing.
Result<Done> sync_folder(const std::filesystem::path& folder);
// One flush of everything written to the file system that holds `path` (syncfs on Linux). Fails
// where the system has no such call; the caller then flushes file by file.
Result<Done> sync_file_system(const std::filesystem::path& path);
bool file_system_sync_available();

// The steps that put data on the disk, in the order they happen, for an observer a test installs.
// WrittenInPlace: a new file written under its own name (no rename) is complete and closed.
enum class DiskStep { FileFlushed, FolderSynced, FileSystemSynced, Renamed, WrittenInPlace };
using DiskStepObserver = std::function<void(DiskStep step, const std::filesystem::path& path)>;
// Replaces the observer (empty: none). Steps are told from whichever thread takes them.
void observe_disk_steps(DiskStepObserver observer);
void note_disk_step(DiskStep step, const std::filesystem::path& path);

// Path of the running executable; nothing if the OS will not say.
std::optional<std::filesystem::path> executable_path();

// A path from UTF-8 text and back (Windows paths are UTF-16 underneath). A Windows name that is not
// valid UTF-16 comes back with replacement characters rather than failing.
std::filesystem::path path_from_utf8(std::string_view text);
std::string path_to_utf8(const std::filesystem::path& path);

} // namespace launcher::platform
