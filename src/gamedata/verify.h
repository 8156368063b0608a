#pragma once
// Checking installed files against what the archive's directory says of them: length and CRC-32,
// on several threads.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

namespace launcher {

struct FileToVerify {
    std::filesystem::path path;
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
};

// Indices, in ascending order, of the files that are missing, unreadable, of another length or of
// another CRC-32. `progress` is told how many were checked so far, always on the calling thread.
// Once `should_stop` (may be empty) turns true no further file is begun: the list then covers only
// the files checked.
std::vector<std::size_t> find_damaged_files(const std::vector<FileToVerify>& files,
                                            const std::function<void(std::size_t checked)>& progress,
                                            const std::function<bool()>& should_stop = {});

} // namespace launcher
