#pragma once
// Small file helpers shared by every subsystem.
#include "platform/result.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace launcher::platform {

// Whole-file read; nothing when the file cannot be opened or read.
std::optional<std::string> read_file_text(const std::filesystem::path& path);

// Writes `data` to a temporary file beside `path`, then renames it over `path`, so a crash or a full
// disk never leaves a half-written file behind.
Result<Done> write_file_atomically(const std::filesystem::path& path, std::string_view data);

// Size of a regular file, or nothing when it does not exist or is not a file.
std::optional<std::uint64_t> file_size_if_exists(const std::filesystem::path& path);

// Bytes the current user may still write on the file system that holds `path` (or, while `path` does
// not exist yet, its nearest existing parent); nothing when the system will not say.
std::optional<std::uint64_t> free_disk_space(const std::filesystem::path& path);

// Renames `from` over `to`, replacing an existing file (the platforms differ here). On Windows a
// file that a virus scanner, an indexer or a sync client holds for a moment is waited for: the
// rename is tried again with a short backoff, about three seconds in all, before it fails with the
// system's text.
Result<Done> replace_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Deletes a file; a file that is not there counts as deleted. Held files are waited for as by
// replace_file.
Result<Done> remove_file(const std::filesystem::path& path);

// Path of the running executable; nothing if the OS will not say.
std::optional<std::filesystem::path> executable_path();

// A path from UTF-8 text and back (Windows paths are UTF-16 underneath). A Windows name that is not
// valid UTF-16 comes back with replacement characters rather than failing.
std::filesystem::path path_from_utf8(std::string_view text);
std::string path_to_utf8(const std::filesystem::path& path);

} // namespace launcher::platform
