/*
 * Makes a log stream unbuffered and marks its descriptor close-on-exec, keeping whatever
 * descriptor flags were already set.
 */
#include "platform/log_file.h"

#include <fcntl.h>

namespace launcher::platform {

void prepare_log_stream(std::FILE* stream) noexcept {
    if (stream == nullptr) {
        return;
    }
    std::setvbuf(stream, nullptr, _IONBF, 0);
    const int fd = fileno(stream);
    const int flags = fcntl(fd, F_GETFD);
    if (flags >= 0) {
        fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
}

} // namespace launcher::platform
