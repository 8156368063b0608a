#pragma once
// Writing files in a stream and the one streaming copy between files. Errors carry the system's
// own text ("No space left on device").
#include "platform/result.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>

namespace launcher::platform {

// A file open for writing; closed when it goes out of scope.
class OutputFile {
  public:
    // Truncate, Append and Update create a missing file; CreateNew fails when the file exists.
    // Update keeps what the file holds, for writes at any offset.
    enum class Mode { Truncate, Append, CreateNew, Update };

    static Result<OutputFile> open(const std::filesystem::path& path, Mode mode);

    // Writes all of `data` (looping on short writes).
    Result<Done> write(std::span<const char> data);
    // Writes all of `data` at `offset` (the file grows as needed; not for Append).
    Result<Done> write_at(std::uint64_t offset, std::span<const char> data);
    // Puts what was written on the disk (fdatasync / FlushFileBuffers) before this returns.
    Result<Done> flush();
    // Closes now so a late error (a full disk on a network share) is seen; later calls do nothing.
    Result<Done> close();

    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&& other) noexcept;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // File descriptor (POSIX) or HANDLE (Windows) for copy_file_into.
    std::intptr_t native() const { return handle_; }

  private:
    OutputFile(std::intptr_t handle, std::filesystem::path path) : handle_(handle), path_(std::move(path)) {}
    std::intptr_t handle_ = -1;
    std::filesystem::path path_; // for the disk-step observer
};

// A file open for reading at any offset; closed when it goes out of scope.
class InputFile {
  public:
    static Result<InputFile> open(const std::filesystem::path& path);

    // The length when it was opened.
    std::uint64_t size() const { return size_; }
    // Up to out.size() bytes from `offset`; fewer only at the end of the file.
    Result<std::size_t> read_at(std::uint64_t offset, std::span<char> out);

    InputFile(InputFile&& other) noexcept;
    InputFile& operator=(InputFile&& other) noexcept;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

  private:
    InputFile(std::intptr_t handle, std::uint64_t size) : handle_(handle), size_(size) {}
    std::intptr_t handle_ = -1;
    std::uint64_t size_ = 0;
};

// Appends all bytes of the file at `source` to `target` with the fastest safe primitive the OS has
// (copy_file_range on Linux, falling back to a buffered copy where the file systems cannot do it).
// Returns the bytes copied; memory use does not grow with the file.
Result<std::uint64_t> copy_file_into(const std::filesystem::path& source, OutputFile& target);

// fopen(path, "rb") that takes the platform's native path form; null on failure with errno set.
std::FILE* open_file_for_reading(const std::filesystem::path& path);

} // namespace launcher::platform
