#pragma once
// What keeps one launcher per install root: an OS lock on a file there, and a loopback doorbell by
// which a later start asks the running launcher to show its window.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace launcher::platform {

// An exclusive lock on one file (created if missing), taken without waiting and held while the
// object lives. The OS drops it when the process ends in any way, so a crash never leaves it held.
class FileLock {
  public:
    enum class State {
        Held,        // this object holds the lock
        HeldByOther, // another open of the file holds it (another process, as a rule)
        Unavailable, // the file could not be opened or locked at all (read-only folder...)
    };

    explicit FileLock(const std::filesystem::path& file);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    State state() const { return state_; }
    // Replaces the file's content; only while held. Readers in other processes are not locked out.
    bool write(std::string_view text);

  private:
    State state_ = State::Unavailable;
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
};

// A listener on 127.0.0.1 at a port the OS picks. Each connection that sends exactly `token` runs
// `on_ring` on the listener's own thread; anything else is dropped unread beyond the token's length.
class LoopbackDoorbell {
  public:
    // Nothing when no socket could be opened.
    static std::unique_ptr<LoopbackDoorbell> open(std::string token, std::function<void()> on_ring);
    ~LoopbackDoorbell(); // stops listening and waits for the listener thread
    LoopbackDoorbell(const LoopbackDoorbell&) = delete;
    LoopbackDoorbell& operator=(const LoopbackDoorbell&) = delete;

    std::uint16_t port() const { return port_; }

    struct Listener; // defined per platform

  private:
    LoopbackDoorbell() = default;
    std::uint16_t port_ = 0;
    std::shared_ptr<Listener> listener_;
};

// Connects to 127.0.0.1:`port` and sends `token`; true when the listener took it. The caller also
// lets the listening process take the foreground, as the request is to show its window.
bool ring_doorbell(std::uint16_t port, std::string_view token, std::chrono::milliseconds timeout);

} // namespace launcher::platform
