/*
 * Resolves a host and tries its addresses in turn until one accepts a connection. One deadline
 * covers the whole probe, so a slow address leaves less time for those after it.
 */
#include "platform/tcp_probe.h"

#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace launcher::platform {

namespace {

bool connect_one(const addrinfo& ai, std::chrono::steady_clock::time_point deadline) {
    // Non-blocking, so that connect returns at once and the wait is left to poll, which can be
    // limited.
    const int fd = socket(ai.ai_family, ai.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai.ai_protocol);
    if (fd < 0) return false;
    bool ok = false;
    if (connect(fd, ai.ai_addr, ai.ai_addrlen) == 0) {
        ok = true;
    } else if (errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        for (;;) {
            // Worked out anew each round, so a signal that interrupts poll does not lengthen the
            // wait.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            const int r = poll(&p, 1, static_cast<int>(left.count()));
            if (r < 0 && errno == EINTR) continue;
            if (r > 0) {
                int err = 0;
                socklen_t len = sizeof(err);
                // A refused connection wakes poll too; only SO_ERROR being 0 means that it was
                // accepted.
                ok = getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
            }
            break;
        }
    }
    close(fd);
    return ok;
}

} // namespace

bool tcp_connects(const std::string& host, std::uint16_t port, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return false;
    bool ok = false;
    for (addrinfo* ai = found; ai && !ok; ai = ai->ai_next)
        ok = connect_one(*ai, deadline);
    freeaddrinfo(found);
    return ok;
}

} // namespace launcher::platform
