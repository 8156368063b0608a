#include "platform/log_file.h"

#define WIN32_LEAN_AND_MEAN
#include <io.h>
#include <windows.h>

namespace launcher::platform {

void prepare_log_stream(std::FILE* stream) noexcept {
    if (stream == nullptr) {
        return;
    }
    std::setvbuf(stream, nullptr, _IONBF, 0);
    // The game and the bridge are started with inheritable handles; the log must not be one of them
    // (a child holding it would keep the log from being rotated).
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    if (handle != INVALID_HANDLE_VALUE) {
        SetHandleInformation(handle, HANDLE_FLAG_INHERIT, 0);
    }
}

} // namespace launcher::platform
