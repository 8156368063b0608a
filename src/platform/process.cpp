/*
 * Moves a ChildProcess by taking its native value and leaving -1 behind, so two objects never both
 * hold it.
 */
#include "platform/process.h"

#include <utility>

namespace launcher::platform {

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : native_(std::exchange(other.native_, -1)), exit_code_(other.exit_code_) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        // What this object held goes first, or the assignment below would overwrite it unreleased.
        release();
        native_ = std::exchange(other.native_, -1);
        exit_code_ = other.exit_code_;
    }
    return *this;
}

ChildProcess::~ChildProcess() {
    release();
}

} // namespace launcher::platform
