#pragma once
// Records the flushes, folder syncs and renames of the file helpers while it lives, in the order
// they happened (from any thread).
#include "platform/files.h"

#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

namespace launcher::testing {

struct DiskStepRecord {
    platform::DiskStep step;
    std::filesystem::path path;
};

class DiskStepRecorder {
  public:
    DiskStepRecorder();
    ~DiskStepRecorder();
    DiskStepRecorder(const DiskStepRecorder&) = delete;
    DiskStepRecorder& operator=(const DiskStepRecorder&) = delete;

    std::vector<DiskStepRecord> steps() const;
    // Position of the first such step for this path, nothing when it did not happen.
    std::optional<std::size_t> first(platform::DiskStep step, const std::filesystem::path& path) const;
    // Position of the last step of this kind, whatever its path.
    std::optional<std::size_t> last(platform::DiskStep step) const;

  private:
    mutable std::mutex mutex_;
    std::vector<DiskStepRecord> steps_;
};

} // namespace launcher::testing
