/*
 * Makes the same probe with Winsock: start the library, resolve the host, then try each address
 * until one accepts or the shared deadline has passed. Each attempt opens and closes its own
 * socket, so nothing stays connected afterwards.
 */
#include "platform/tcp_probe.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <winsock2.h>
#include <ws2tcpip.h>

#include <mutex>

namespace launcher::platform {

namespace {

// Winsock has to be started before name lookup or sockets work; call_once lets several threads
// probe at the same time.
void startup_once() {
    static std::once_flag once;
    std::call_once(once, [] {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    });
}

bool connect_one(const addrinfo& ai, std::chrono::steady_clock::time_point deadline) {
    SOCKET s = socket(ai.ai_family, ai.ai_socktype, ai.ai_protocol);
    if (s == INVALID_SOCKET) return false;
    // A blocking connect would wait for the system's own timeout instead of ours.
    u_long non_blocking = 1;
    ioctlsocket(s, FIONBIO, &non_blocking);
    bool ok = false;
    if (connect(s, ai.ai_addr, static_cast<int>(ai.ai_addrlen)) == 0) {
        ok = true;
    } else if (WSAGetLastError() == WSAEWOULDBLOCK) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // A remainder under one millisecond is cut to 0 and counts as expired.
        if (left.count() > 0) {
            WSAPOLLFD p{};
            p.fd = s;
            p.events = POLLWRNORM;
            if (WSAPoll(&p, 1, static_cast<INT>(left.count())) > 0) {
                int err = 0;
                int len = sizeof(err);
                // WSAPoll also returns for a failed attempt, so both its flags and the socket's
                // pending error must be clear.
                ok = (p.revents & (POLLERR | POLLHUP)) == 0 &&
                     getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len) == 0 &&
                     err == 0;
            }
        }
    }
    closesocket(s);
    return ok;
}

} // namespace

bool tcp_connects(const std::string& host, std::uint16_t port, std::chrono::milliseconds timeout) {
    startup_once();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return false;
    bool ok = false;
    for (addrinfo* ai = found; ai && !ok; ai = ai->ai_next)
        ok = connect_one(*ai, deadline);
    freeaddrinfo(found);
    return ok;
}

} // namespace launcher::platform
