/*
 * Renames, deletes, probes and flushes files through POSIX calls and the standard library. Renames
 * and flushes are told to the disk-step observer only once they have succeeded. The folder and
 * file system flushes share a helper that opens the path, runs the call and closes the descriptor;
 * the file system flush works in Linux builds only.
 */
#include "platform/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace launcher::platform {

// rename swaps the name in one step, so a reader sees either the old file or the new one. Both
// paths must be on the same file system, otherwise it fails.
Result<Done> replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (std::rename(from.c_str(), to.c_str()) == 0) {
        note_disk_step(DiskStep::Renamed, to);
        return Done{};
    }
    return fail<Done>("cannot replace " + to.string() + ": " + std::strerror(errno));
}

bool create_folders(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // create_directories returns false for a folder that already exists, so the answer comes from
    // looking afterwards.
    return std::filesystem::is_directory(folder, error);
}

Result<Done> remove_file(const std::filesystem::path& path) {
    std::error_code error;
    // A missing file makes remove return false without setting `error`, which is how it counts as
    // deleted.
    std::filesystem::remove(path, error);
    if (error) return fail<Done>("cannot delete " + path.string() + ": " + error.message());
    return Done{};
}

namespace {

std::string errno_text(int error) {
    return std::generic_category().message(error);
}

// Runs `call` on a read-only descriptor of `path` (a folder is fine).
template <typename Call> Result<Done> on_descriptor(const std::filesystem::path& path, Call call) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail<Done>(errno_text(errno));
    int rc;
    do {
        rc = call(fd);
    } while (rc != 0 && errno == EINTR);
    // Kept before close, which may overwrite errno.
    const int error = errno;
    ::close(fd);
    if (rc != 0) return fail<Done>(errno_text(error));
    return Done{};
}

} // namespace

Result<Done> sync_folder(const std::filesystem::path& folder) {
    auto done = on_descriptor(folder, [](int fd) { return ::fsync(fd); });
    if (done) note_disk_step(DiskStep::FolderSynced, folder);
    return done;
}

#if defined(__linux__)
bool file_system_sync_available() {
    return true;
}

Result<Done> sync_file_system(const std::filesystem::path& path) {
    // syncfs accepts a descriptor of any file or folder on the file system.
    auto done = on_descriptor(path, [](int fd) { return ::syncfs(fd); });
    if (done) note_disk_step(DiskStep::FileSystemSynced, path);
    return done;
}
#else
bool file_system_sync_available() {
    return false;
}

Result<Done> sync_file_system(const std::filesystem::path&) {
    return fail<Done>("no file system flush on this system");
}
#endif

// POSIX paths are bytes already; names that are not UTF-8 are replaced where text is written out.
std::string path_to_utf8(const std::filesystem::path& path) {
    return path.native();
}

Creation probe_file_creation(const std::filesystem::path& file) {
    // O_EXCL refuses an existing file, so the unlink below follows only a creation made here. An
    // existing name gives EEXIST and ends as Refused.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        ::unlink(file.c_str());
        return Creation::Possible;
    }
    switch (errno) {
    case EROFS:
    case EACCES:
    case EPERM:
        return Creation::ReadOnly;
    case ENAMETOOLONG:
        return Creation::NameTooLong;
    default:
        return Creation::Refused;
    }
}

std::optional<std::filesystem::path> executable_path() {
    std::error_code ec;
    // On Linux this link names the running program; without it the read fails and nothing is
    // returned.
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || p.empty()) return std::nullopt;
    return p;
}

} // namespace launcher::platform
