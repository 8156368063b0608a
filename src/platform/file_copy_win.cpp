/*
 * Opens, reads, writes, flushes and copies files through Win32 calls. OutputFile and InputFile
 * each own one handle, kept as an integer in which -1 means closed, the same value as
 * INVALID_HANDLE_VALUE. Sequential writes and copy_file_into share one write loop, while write_at
 * and read_at carry their own offset with every call. Failures come back as results holding the
 * system's text for the last error, so that text has to be taken before another call can change
 * the code.
 */
#include "platform/file_copy.h"

#include "platform/long_path_win.h"

#include "platform/files.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <memory>
#include <system_error>
#include <utility>

namespace launcher::platform {

namespace {

std::string last_error_text() {
    return std::system_category().message(static_cast<int>(GetLastError()));
}

constexpr DWORD COPY_BUFFER_BYTES = 1u << 20;

HANDLE as_handle(std::intptr_t h) {
    return reinterpret_cast<HANDLE>(h);
}

// WriteFile takes a 32-bit count, so larger buffers go out in pieces of at most 1 GiB: 2.5 GiB
// takes writes of 1, 1 and 0.5 GiB. The loop advances by what was written, so a short write is
// continued. Empty data succeeds without a system call.
Result<Done> write_all(HANDLE file, const char* data, std::size_t size) {
    while (size > 0) {
        DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(file, data, chunk, &written, nullptr)) return fail<Done>(last_error_text());
        data += written;
        size -= written;
    }
    return Done{};
}

} // namespace

Result<OutputFile> OutputFile::open(const std::filesystem::path& path, Mode mode) {
    // With append access alone the system puts each write at the end of the file.
    DWORD access = mode == Mode::Append ? FILE_APPEND_DATA : GENERIC_WRITE;
    // Append and Update keep what an existing file holds and create a missing one; CreateNew fails
    // if the name is taken; the remaining case empties an existing file.
    DWORD disposition = mode == Mode::Append || mode == Mode::Update ? OPEN_ALWAYS
                        : mode == Mode::CreateNew                    ? CREATE_NEW
                                                                     : CREATE_ALWAYS;
    const DWORD hint = mode == Mode::Update ? FILE_FLAG_RANDOM_ACCESS : FILE_FLAG_SEQUENTIAL_SCAN;
    // Others may read the file while it is open, but not write, rename or delete it, so it must be
    // closed before it is renamed into place.
    HANDLE file = CreateFileW(long_path(path).c_str(), access | SYNCHRONIZE, FILE_SHARE_READ, nullptr,
                              disposition, FILE_ATTRIBUTE_NORMAL | hint, nullptr);
    if (file == INVALID_HANDLE_VALUE) return fail<OutputFile>(last_error_text());
    return OutputFile(reinterpret_cast<std::intptr_t>(file), path);
}

Result<Done> OutputFile::write(std::span<const char> data) {
    if (handle_ == -1) return fail<Done>("file is closed");
    return write_all(as_handle(handle_), data.data(), data.size());
}

Result<Done> OutputFile::write_at(std::uint64_t offset, std::span<const char> data) {
    if (handle_ == -1) return fail<Done>("file is closed");
    const char* at = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        // The 64-bit offset is split into two halves: 5 GiB (0x140000000) gives Offset 0x40000000
        // and OffsetHigh 1. The handle was not opened for overlapped use, so the call still waits
        // for the write to finish.
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(offset & 0xffffffffu);
        where.OffsetHigh = static_cast<DWORD>(offset >> 32);
        const DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
        DWORD written = 0;
        if (!WriteFile(as_handle(handle_), at, chunk, &written, &where)) return fail<Done>(last_error_text());
        at += written;
        left -= written;
        offset += written;
    }
    return Done{};
}

Result<Done> OutputFile::flush() {
    if (handle_ == -1) return fail<Done>("file is closed");
    if (!FlushFileBuffers(as_handle(handle_))) return fail<Done>(last_error_text());
    // Reported only after the flush succeeded, so an observer never sees a step that failed.
    note_disk_step(DiskStep::FileFlushed, path_);
    return Done{};
}

Result<Done> OutputFile::close() {
    if (handle_ == -1) return Done{};
    // Marked closed before the call, so even after a failed close neither the destructor nor a
    // second close() touches the handle again.
    HANDLE file = as_handle(std::exchange(handle_, -1));
    if (!CloseHandle(file)) return fail<Done>(last_error_text());
    return Done{};
}

// A failure to close is lost here; callers that need to know call close() first.
OutputFile::~OutputFile() {
    if (handle_ != -1) CloseHandle(as_handle(handle_));
}

Result<InputFile> InputFile::open(const std::filesystem::path& path) {
    HANDLE file = CreateFileW(long_path(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return fail<InputFile>(last_error_text());
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size)) {
        // The text is taken before CloseHandle, which may overwrite the last error.
        std::string text = last_error_text();
        CloseHandle(file);
        return fail<InputFile>(text);
    }
    return InputFile(reinterpret_cast<std::intptr_t>(file), static_cast<std::uint64_t>(size.QuadPart));
}

// Fills `out` unless the file ends first, and returns the count. With a 10-byte file, offset 4 and
// room for 20, the first read brings 6 bytes, the next starts at 10 and meets the end, and the
// result is 6.
Result<std::size_t> InputFile::read_at(std::uint64_t offset, std::span<char> out) {
    if (handle_ == -1) return fail<std::size_t>("file is closed");
    std::size_t got = 0;
    while (got < out.size()) {
        const std::uint64_t at = offset + got;
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(at & 0xffffffffu);
        where.OffsetHigh = static_cast<DWORD>(at >> 32);
        const std::size_t left = out.size() - got;
        DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
        DWORD read = 0;
        if (!ReadFile(as_handle(handle_), out.data() + got, chunk, &read, &where)) {
            // A positioned read at or past the end fails with this code, which here means a short
            // or zero count rather than an error.
            if (GetLastError() == ERROR_HANDLE_EOF) break;
            return fail<std::size_t>(last_error_text());
        }
        if (read == 0) break;
        got += read;
    }
    return got;
}

InputFile::~InputFile() {
    if (handle_ != -1) CloseHandle(as_handle(handle_));
}

// Appends the source's bytes at the target's current position and returns their number. The target
// is neither flushed nor closed, and after a failure it keeps what was already written, so the
// caller has to discard it.
Result<std::uint64_t> copy_file_into(const std::filesystem::path& source, OutputFile& target) {
    HANDLE in = CreateFileW(long_path(source).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (in == INVALID_HANDLE_VALUE) return fail<std::uint64_t>(last_error_text());
    // Closes the source on every return below, including the one for a closed target.
    struct Closer {
        HANDLE h;
        ~Closer() { CloseHandle(h); }
    } closer{in};
    if (target.native() == -1) return fail<std::uint64_t>("file is closed");
    HANDLE out = as_handle(target.native());

    auto buffer = std::make_unique<char[]>(COPY_BUFFER_BYTES);
    std::uint64_t copied = 0;
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(in, buffer.get(), COPY_BUFFER_BYTES, &n, nullptr))
            return fail<std::uint64_t>(last_error_text());
        if (n == 0) return copied;
        if (auto w = write_all(out, buffer.get(), n); !w) return fail<std::uint64_t>(w.error());
        copied += n;
    }
}

std::FILE* open_file_for_reading(const std::filesystem::path& path) {
    // Binary mode keeps line endings and Ctrl-Z bytes as they are in the file. The caller owns the
    // stream and gets null when the open fails.
    return _wfopen(long_path(path).c_str(), L"rb");
}

} // namespace launcher::platform
