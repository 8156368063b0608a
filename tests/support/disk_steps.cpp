/*
 * Hooks into the file helpers' step observer for the recorder's lifetime and keeps a list that
 * tests query by position, to prove for instance that a flush came before a rename. One mutex
 * guards the list, as steps may arrive from other threads.
 */
#include "support/disk_steps.h"

namespace launcher::testing {

DiskStepRecorder::DiskStepRecorder() {
    platform::observe_disk_steps([this](platform::DiskStep step, const std::filesystem::path& path) {
        std::lock_guard lock(mutex_);
        steps_.push_back({step, path.lexically_normal()});
    });
}

DiskStepRecorder::~DiskStepRecorder() {
    platform::observe_disk_steps({});
}

std::vector<DiskStepRecord> DiskStepRecorder::steps() const {
    std::lock_guard lock(mutex_);
    return steps_;
}

std::optional<std::size_t> DiskStepRecorder::first(platform::DiskStep step,
                                                   const std::filesystem::path& path) const {
    std::lock_guard lock(mutex_);
    // Recorded paths were normalised the same way, so "a/./b" finds "a/b".
    const std::filesystem::path wanted = path.lexically_normal();
    for (std::size_t i = 0; i < steps_.size(); ++i)
        if (steps_[i].step == step && steps_[i].path == wanted) return i;
    return std::nullopt;
}

std::optional<std::size_t> DiskStepRecorder::last(platform::DiskStep step) const {
    std::lock_guard lock(mutex_);
    for (std::size_t i = steps_.size(); i-- > 0;)
        if (steps_[i].step == step) return i;
    return std::nullopt;
}

} // namespace launcher::testing
