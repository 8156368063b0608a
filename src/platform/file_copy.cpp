#include "platform/file_copy.h"

#include <utility>

namespace launcher::platform {

// Moving hands the handle over the same way on every platform; closing it is the platforms' business.
OutputFile::OutputFile(OutputFile&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}
OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
}

} // namespace launcher::platform
