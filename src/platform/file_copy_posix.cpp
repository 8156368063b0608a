/*
 * Streams data to files, reads at offsets and copies whole files on POSIX descriptors. Interrupted
 * reads and writes are retried, short ones are continued, and other failures come back as a Result
 * with the system's text. An OutputFile or InputFile owns its descriptor; -1 marks one that is
 * closed or moved from, and reading or writing through it fails with EBADF. A copy lets the kernel
 * move the data where it can and otherwise goes through a buffer.
 */
#include "platform/file_copy.h"

#include "platform/files.h"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace launcher::platform {

namespace {

std::string errno_text(int error) {
    return std::generic_category().message(error);
}

constexpr std::size_t COPY_BUFFER_BYTES = 1u << 20;
// copy_file_range is asked for this much per call so a huge file is not one call without end.
constexpr std::size_t COPY_RANGE_CHUNK = 1u << 30;

struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0) ::close(fd);
    }
};

// On failure, the bytes already written stay in the file; the caller learns only the error, not
// how far it got.
Result<Done> write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail<Done>(errno_text(errno));
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return Done{};
}

// Works from the current positions of both descriptors until the end of the input. `copied` is
// what an earlier stage already moved, so the result is the total: starting at 100 and moving 50
// more returns 150.
Result<std::uint64_t> buffered_copy(int in, int out, std::uint64_t copied) {
    auto buffer = std::make_unique<char[]>(COPY_BUFFER_BYTES);
    for (;;) {
        ssize_t n = ::read(in, buffer.get(), COPY_BUFFER_BYTES);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail<std::uint64_t>(errno_text(errno));
        }
        if (n == 0) return copied;
        if (auto w = write_all(out, buffer.get(), static_cast<std::size_t>(n)); !w)
            return fail<std::uint64_t>(w.error());
        copied += static_cast<std::uint64_t>(n);
    }
}

} // namespace

Result<OutputFile> OutputFile::open(const std::filesystem::path& path, Mode mode) {
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
    // Update adds no flag, so the old contents stay and a plain write starts over them at offset
    // 0. O_EXCL makes the existence check and the creation one atomic step.
    flags |= mode == Mode::Append      ? O_APPEND
             : mode == Mode::CreateNew ? O_EXCL
             : mode == Mode::Update    ? 0
                                       : O_TRUNC;
    int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0) return fail<OutputFile>(errno_text(errno));
    return OutputFile(fd, path);
}

Result<Done> OutputFile::write(std::span<const char> data) {
    if (handle_ < 0) return fail<Done>(errno_text(EBADF));
    return write_all(static_cast<int>(handle_), data.data(), data.size());
}

// pwrite leaves the file position alone, so these writes do not move where write() or
// copy_file_into continues. On Linux, a descriptor opened with O_APPEND ignores the offset and
// appends.
Result<Done> OutputFile::write_at(std::uint64_t offset, std::span<const char> data) {
    if (handle_ < 0) return fail<Done>(errno_text(EBADF));
    const char* at = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        const ssize_t n = ::pwrite(static_cast<int>(handle_), at, left, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail<Done>(errno_text(errno));
        }
        at += n;
        left -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return Done{};
}

Result<Done> OutputFile::flush() {
    if (handle_ < 0) return fail<Done>(errno_text(EBADF));
    int rc;
    do {
        rc = ::fdatasync(static_cast<int>(handle_));
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) return fail<Done>(errno_text(errno));
    // Reported only after the sync succeeded, so the observer never sees a flush that failed.
    note_disk_step(DiskStep::FileFlushed, path_);
    return Done{};
}

Result<Done> OutputFile::close() {
    if (handle_ < 0) return Done{};
    // The handle is given up before closing, so neither a second call nor the destructor closes
    // the number again, even after an error. EINTR counts as closed: Linux has already released
    // the descriptor, and a retry could hit one just opened by another thread.
    int fd = static_cast<int>(std::exchange(handle_, -1));
    if (::close(fd) != 0 && errno != EINTR) return fail<Done>(errno_text(errno));
    return Done{};
}

// An error from this close is lost; call close() first where it matters.
OutputFile::~OutputFile() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

Result<InputFile> InputFile::open(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail<InputFile>(errno_text(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // Saved first, because close may overwrite errno.
        const int error = errno;
        ::close(fd);
        return fail<InputFile>(errno_text(error));
    }
    // Opening a directory read-only succeeds, so it is refused here rather than at the first read.
    if (S_ISDIR(st.st_mode)) {
        ::close(fd);
        return fail<InputFile>(errno_text(EISDIR));
    }
    return InputFile(fd, static_cast<std::uint64_t>(st.st_size));
}

Result<std::size_t> InputFile::read_at(std::uint64_t offset, std::span<char> out) {
    if (handle_ < 0) return fail<std::size_t>(errno_text(EBADF));
    // Asking for 100 bytes at offset 950 of a 1000-byte file gets 50, then 0, and returns 50. An
    // offset past the end returns 0, not an error.
    std::size_t got = 0;
    while (got < out.size()) {
        ssize_t n = ::pread(static_cast<int>(handle_), out.data() + got, out.size() - got,
                            static_cast<off_t>(offset + got));
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail<std::size_t>(errno_text(errno));
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

InputFile::~InputFile() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

Result<std::uint64_t> copy_file_into(const std::filesystem::path& source, OutputFile& target) {
    int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return fail<std::uint64_t>(errno_text(errno));
    FdCloser closer{in};
    int out = static_cast<int>(target.native());
    if (out < 0) return fail<std::uint64_t>(errno_text(EBADF));

    // copy_file_range refuses a target opened with O_APPEND; the copy then writes at the end itself.
    std::uint64_t copied = 0;
    int out_flags = ::fcntl(out, F_GETFL);
    if (out_flags >= 0 && !(out_flags & O_APPEND)) {
        for (;;) {
            // Null offsets make the kernel use and advance both file positions. That is what lets
            // the buffered copy take over midway without repeating or skipping bytes.
            ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, COPY_RANGE_CHUNK, 0);
            if (n > 0) {
                copied += static_cast<std::uint64_t>(n);
                continue; // short copies are normal: ask again until 0
            }
            if (n == 0) return copied;
            if (errno == EINTR) continue;
            if (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL ||
                errno == EBADF || errno == EPERM || errno == ETXTBSY) {
                break; // this pair of files cannot do it: the plain copy goes on from here
            }
            return fail<std::uint64_t>(errno_text(errno));
        }
    }
    return buffered_copy(in, out, copied);
}

// The caller owns the stream and must fclose it.
std::FILE* open_file_for_reading(const std::filesystem::path& path) {
    return std::fopen(path.c_str(), "rbe"); // "e": close-on-exec
}

} // namespace launcher::platform
