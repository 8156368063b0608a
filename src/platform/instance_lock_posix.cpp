/*
 * Implements the file lock with flock and the doorbell with a loopback TCP socket. The listener
 * thread accepts one client at a time, compares what it sends with the token and runs the callback
 * on a match; ring_doorbell is the client side. The doorbell's destructor stops that thread and
 * joins it before the socket is closed.
 */
#include "platform/instance_lock.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace launcher::platform {

// A file that cannot be opened either way leaves the state at Unavailable. O_CLOEXEC keeps the
// descriptor out of programs the launcher starts, which would otherwise hold the lock on after it
// ends.
FileLock::FileLock(const std::filesystem::path& file) {
    fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) fd_ = ::open(file.c_str(), O_RDONLY | O_CLOEXEC); // a read-only install still locks
    if (fd_ < 0) return;
    // flock belongs to the open file, not the process, so a second FileLock on the same file in
    // this process finds it held as well.
    if (flock(fd_, LOCK_EX | LOCK_NB) == 0) {
        state_ = State::Held;
    } else {
        state_ = errno == EWOULDBLOCK ? State::HeldByOther : State::Unavailable;
    }
}

FileLock::~FileLock() {
    if (fd_ >= 0) ::close(fd_); // closing the last descriptor drops the lock
}

// The old text goes first, so a reader may briefly see an empty or partial file, and a failure
// midway leaves it that way. With the read-only descriptor the truncation fails and the result is
// false.
bool FileLock::write(std::string_view text) {
    if (state_ != State::Held) return false;
    if (ftruncate(fd_, 0) != 0) return false;
    std::size_t done = 0;
    while (done < text.size()) {
        // The explicit offset makes each call start at the beginning of the file, and a short
        // write goes on where it stopped.
        const ssize_t n = pwrite(fd_, text.data() + done, text.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

namespace {

// Port 0 leaves the choice of a free port to the system.
sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

void set_timeout(int fd, int option, std::chrono::milliseconds t) {
    timeval tv{};
    // 1500 ms becomes 1 s and 500000 µs. A zero time means no time-out at all to the socket.
    tv.tv_sec = static_cast<time_t>(t.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((t.count() % 1000) * 1000);
    setsockopt(fd, SOL_SOCKET, option, &tv, sizeof(tv));
}

// Reads up to `want` bytes, stopping at the peer's end of sending or the read time-out.
std::string read_some(int fd, std::size_t want) {
    std::string got;
    char buffer[64];
    while (got.size() < want) {
        // The request is capped at what is still wanted: 100 bytes come in as at most 64 and then
        // the rest.
        const ssize_t n = recv(fd, buffer, std::min(sizeof(buffer), want - got.size()), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

} // namespace

struct LoopbackDoorbell::Listener {
    int fd = -1;
    std::string token;
    std::function<void()> on_ring;
    std::atomic<bool> stopping{false};
    std::thread thread;

    void run() {
        while (!stopping.load()) {
            const int client = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) {
                // A client that gave up before it was accepted must not end the listener.
                if (errno == EINTR || errno == ECONNABORTED) continue;
                return; // the socket was shut down
            }
            // Clients are served in turn, so one that connects and stays silent must not block the
            // next for good.
            set_timeout(client, SO_RCVTIMEO, std::chrono::milliseconds(1000));
            const bool rang = read_some(client, token.size()) == token;
            ::close(client);
            // The callback runs on this thread: a slow one delays later rings, and it must not
            // destroy the doorbell, whose destructor joins this thread.
            if (rang && !stopping.load() && on_ring) on_ring();
        }
    }
};

std::unique_ptr<LoopbackDoorbell> LoopbackDoorbell::open(std::string token, std::function<void()> on_ring) {
    auto listener = std::make_shared<Listener>();
    listener->token = std::move(token);
    listener->on_ring = std::move(on_ring);
    listener->fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener->fd < 0) return nullptr;
    sockaddr_in a = loopback(0);
    socklen_t len = sizeof(a);
    // getsockname replaces the 0 in `a` with the port bind picked, which is what port() reports.
    if (bind(listener->fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || listen(listener->fd, 4) != 0 ||
        getsockname(listener->fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        ::close(listener->fd);
        return nullptr;
    }
    std::unique_ptr<LoopbackDoorbell> bell(new LoopbackDoorbell());
    bell->port_ = ntohs(a.sin_port);
    bell->listener_ = listener;
    // The raw pointer stays valid because the destructor joins the thread before the doorbell lets
    // go of its listener.
    listener->thread = std::thread([l = listener.get()] { l->run(); });
    return bell;
}

LoopbackDoorbell::~LoopbackDoorbell() {
    // The flag is set before the wake-up so the loop sees it. The descriptor is closed after the
    // join, as its number could otherwise be reused while accept still has it.
    listener_->stopping = true;
    shutdown(listener_->fd, SHUT_RDWR); // wakes the blocked accept
    if (listener_->thread.joinable()) listener_->thread.join();
    ::close(listener_->fd);
}

bool ring_doorbell(std::uint16_t port, std::string_view token, std::chrono::milliseconds timeout) {
    // Non-blocking, so that the wait for the connection can be limited by `timeout`.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const sockaddr_in a = loopback(port);
    bool connected = connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof(a)) == 0;
    if (!connected && errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        int err = 0;
        socklen_t len = sizeof(err);
        // A refused connection also ends the poll, so SO_ERROR has to tell success from failure.
        connected = poll(&p, 1, static_cast<int>(timeout.count())) > 0 &&
                    getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
    }
    bool sent = false;
    if (connected) {
        // Back to blocking mode, where the send time-out applies.
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        set_timeout(fd, SO_SNDTIMEO, timeout);
        std::size_t done = 0;
        while (done < token.size()) {
            // Without MSG_NOSIGNAL, a listener that has closed its end would raise SIGPIPE, which
            // ends the process by default.
            const ssize_t n = send(fd, token.data() + done, token.size() - done, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        sent = done == token.size();
    }
    ::close(fd);
    return sent;
}

} // namespace launcher::platform
