#include "platform/session_end.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <thread>
#include <unistd.h>

namespace launcher::platform {

namespace {

constexpr std::array<int, 3> SIGNALS = {SIGTERM, SIGINT, SIGHUP};

// The handler only writes the signal's number down a pipe (all it may safely do); a thread reads it.
int g_pipe[2] = {-1, -1};
std::array<struct sigaction, SIGNALS.size()> g_previous{};
// Never a static object: a process ending through exit() (an X connection lost) would destroy a
// thread still joinable and abort.
std::thread* g_reader = nullptr;

void on_signal(int number) {
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(number);
    (void)!write(g_pipe[1], &byte, 1);
    errno = saved;
}

const char* signal_name(int number) {
    switch (number) {
    case SIGTERM:
        return "SIGTERM";
    case SIGINT:
        return "SIGINT";
    case SIGHUP:
        return "SIGHUP";
    }
    return "a signal";
}

} // namespace

SessionEndWatch::SessionEndWatch(std::function<void(const std::string& why)> request_end) {
    if (pipe(g_pipe) != 0) return;
    g_reader = new std::thread([read_end = g_pipe[0], request_end = std::move(request_end)] {
        for (;;) {
            unsigned char byte = 0;
            const ssize_t n = read(read_end, &byte, 1);
            if (n < 0 && errno == EINTR) continue;
            if (n != 1 || byte == 0) return; // the watch ends
            if (request_end) request_end(signal_name(byte));
        }
    });
    for (std::size_t i = 0; i < SIGNALS.size(); ++i) {
        struct sigaction action {};
        action.sa_handler = on_signal;
        sigemptyset(&action.sa_mask);
        // The next one of the same signal gets the default: a launcher that does not end is killed.
        action.sa_flags = SA_RESTART | SA_RESETHAND;
        sigaction(SIGNALS[i], &action, &g_previous[i]);
    }
}

SessionEndWatch::~SessionEndWatch() {
    if (g_pipe[1] < 0) return;
    for (std::size_t i = 0; i < SIGNALS.size(); ++i)
        sigaction(SIGNALS[i], &g_previous[i], nullptr);
    const unsigned char stop = 0;
    (void)!write(g_pipe[1], &stop, 1);
    if (g_reader) {
        g_reader->join();
        delete g_reader;
        g_reader = nullptr;
    }
    close(g_pipe[0]);
    close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void SessionEndWatch::watch_window(void*, std::function<void(const std::string&)>) {}

void SessionEndWatch::finished() {}

} // namespace launcher::platform
