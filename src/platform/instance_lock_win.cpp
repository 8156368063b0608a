/*
 * Implements the file lock with LockFileEx and the doorbell with a Winsock loopback socket. The
 * listener thread takes one client at a time, compares its bytes with the token and runs the
 * callback on a match, while ring_doorbell connects and sends. Both doorbell entry points start
 * Winsock first. Destroying the doorbell closes the listening socket, which ends the blocked
 * accept, and then joins the thread.
 */
#include "platform/instance_lock.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
// winsock2.h includes windows.h itself, in the order Winsock needs.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

namespace launcher::platform {

namespace {

// The lock covers one byte far beyond the file's text, so other processes can still read the text.
OVERLAPPED lock_region() {
    // OffsetHigh counts units of 4 GiB, so the locked byte sits at offset 4294967296. Windows
    // enforces byte-range locks on reads and writes, and a lock over the text would make other
    // processes fail to read it.
    OVERLAPPED ov{};
    ov.Offset = 0;
    ov.OffsetHigh = 1;
    return ov;
}

} // namespace

FileLock::FileLock(const std::filesystem::path& file) {
    // Full sharing lets a second launcher open the file and get as far as the lock call. Without
    // it the open itself would fail and the state would be Unavailable instead of HeldByOther.
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE h = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        // Where writing is denied, an existing file can still be locked through a read-only
        // handle; write() then fails.
        h = CreateFileW(file.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                        nullptr);
    }
    if (h == INVALID_HANDLE_VALUE) return;
    handle_ = h;
    OVERLAPPED ov = lock_region();
    // The two numbers after the reserved 0 are the low and high halves of the length: one byte.
    // With FAIL_IMMEDIATELY the call returns at once instead of waiting for the holder.
    if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &ov)) {
        state_ = State::Held;
    } else {
        const DWORD err = GetLastError();
        state_ =
            err == ERROR_LOCK_VIOLATION || err == ERROR_IO_PENDING ? State::HeldByOther : State::Unavailable;
    }
}

FileLock::~FileLock() {
    if (handle_) CloseHandle(static_cast<HANDLE>(handle_)); // closing the handle drops the lock
}

bool FileLock::write(std::string_view text) {
    if (state_ != State::Held) return false;
    HANDLE h = static_cast<HANDLE>(handle_);
    LARGE_INTEGER zero{};
    // SetEndOfFile cuts at the current position, so the pointer has to go to the start first. From
    // here until the loop ends, readers may see an empty or partial text.
    if (!SetFilePointerEx(h, zero, nullptr, FILE_BEGIN) || !SetEndOfFile(h)) return false;
    std::size_t done = 0;
    while (done < text.size()) {
        DWORD n = 0;
        // WriteFile takes a 32-bit length, so the text goes in pieces of at most 1 MiB; 2.5 MiB
        // takes three full writes.
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 1 << 20));
        // A write that succeeds with 0 bytes would repeat forever, so it counts as a failure.
        if (!WriteFile(h, text.data() + done, want, &n, nullptr) || n == 0) return false;
        done += n;
    }
    return true;
}

namespace {

// Winsock must be started before the first socket call. call_once also makes a second thread wait
// until the start is through.
void startup_once() {
    static std::once_flag once;
    std::call_once(once, [] {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    });
}

sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

void set_timeout(SOCKET s, int option, std::chrono::milliseconds t) {
    // Windows takes this option as a count of milliseconds, not as a timeval; 0 means no time-out.
    const DWORD ms = static_cast<DWORD>(t.count());
    setsockopt(s, SOL_SOCKET, option, reinterpret_cast<const char*>(&ms), sizeof(ms));
}

// Returns fewer than `want` bytes when the peer stops sending, the read fails or the time-out
// passes; the comparison with the token then fails.
std::string read_some(SOCKET s, std::size_t want) {
    std::string got;
    char buffer[64];
    while (got.size() < want) {
        const int n = recv(s, buffer, static_cast<int>(std::min(sizeof(buffer), want - got.size())), 0);
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

} // namespace

struct LoopbackDoorbell::Listener {
    SOCKET socket = INVALID_SOCKET;
    std::string token;
    std::function<void()> on_ring;
    std::atomic<bool> stopping{false};
    std::thread thread;

    void run() {
        while (!stopping.load()) {
            const SOCKET client = accept(socket, nullptr, nullptr);
            if (client == INVALID_SOCKET) {
                // A reset means one client left before it was accepted, so the loop goes on. Other
                // errors, including the one from the destructor's closesocket, end the thread.
                if (stopping.load() || WSAGetLastError() != WSAECONNRESET) return; // closed
                continue;
            }
            set_timeout(client, SO_RCVTIMEO, std::chrono::milliseconds(1000));
            const bool rang = read_some(client, token.size()) == token;
            // The client is let go before the callback, so a slow callback does not keep its
            // connection open.
            closesocket(client);
            if (rang && !stopping.load() && on_ring) on_ring();
        }
    }
};

std::unique_ptr<LoopbackDoorbell> LoopbackDoorbell::open(std::string token, std::function<void()> on_ring) {
    startup_once();
    auto listener = std::make_shared<Listener>();
    listener->token = std::move(token);
    listener->on_ring = std::move(on_ring);
    listener->socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listener->socket == INVALID_SOCKET) return nullptr;
    // No other program may take the port over while the launcher listens on it.
    BOOL exclusive = TRUE;
    // This option has to be set before bind to have an effect.
    setsockopt(listener->socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
               sizeof(exclusive));
    sockaddr_in a = loopback(0);
    int len = sizeof(a);
    // bind to port 0 picks a free port, and getsockname writes it into `a` for port().
    if (bind(listener->socket, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 ||
        listen(listener->socket, 4) != 0 ||
        getsockname(listener->socket, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        closesocket(listener->socket);
        return nullptr;
    }
    std::unique_ptr<LoopbackDoorbell> bell(new LoopbackDoorbell());
    bell->port_ = ntohs(a.sin_port);
    bell->listener_ = listener;
    // Started last, when the socket already listens. The destructor's join keeps the listener
    // alive for as long as the thread uses the raw pointer.
    listener->thread = std::thread([l = listener.get()] { l->run(); });
    return bell;
}

LoopbackDoorbell::~LoopbackDoorbell() {
    // Set before the socket closes, so that the woken accept finds the flag and the loop returns.
    listener_->stopping = true;
    closesocket(listener_->socket); // wakes the blocked accept
    if (listener_->thread.joinable()) listener_->thread.join();
}

// The foreground permission is given before the token goes out, because the listener may show its
// window as soon as it has read it. A true result means the system took all bytes of the token; no
// answer is awaited.
bool ring_doorbell(std::uint16_t port, std::string_view token, std::chrono::milliseconds timeout) {
    startup_once();
    // Windows gives the foreground only to a process the current foreground process allows.
    AllowSetForegroundWindow(ASFW_ANY);
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return false;
    u_long non_blocking = 1;
    ioctlsocket(s, FIONBIO, &non_blocking);
    const sockaddr_in a = loopback(port);
    bool connected = connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof(a)) == 0;
    // WSAEWOULDBLOCK is how Winsock says that a non-blocking connect is under way. The poll then
    // waits for it, at most `timeout`.
    if (!connected && WSAGetLastError() == WSAEWOULDBLOCK) {
        WSAPOLLFD p{};
        p.fd = s;
        p.events = POLLWRNORM;
        int err = 0;
        int len = sizeof(err);
        connected = WSAPoll(&p, 1, static_cast<INT>(timeout.count())) > 0 &&
                    (p.revents & (POLLERR | POLLHUP)) == 0 &&
                    getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len) == 0 && err == 0;
    }
    bool sent = false;
    if (connected) {
        non_blocking = 0;
        // Blocking again, so that send waits for room and the send time-out limits that wait.
        ioctlsocket(s, FIONBIO, &non_blocking);
        set_timeout(s, SO_SNDTIMEO, timeout);
        std::size_t done = 0;
        while (done < token.size()) {
            const int n = send(s, token.data() + done, static_cast<int>(token.size() - done), 0);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        sent = done == token.size();
    }
    closesocket(s);
    return sent;
}

} // namespace launcher::platform
