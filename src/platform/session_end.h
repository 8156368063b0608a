#pragma once
// The system ending the launcher: a logout, a shutdown, a terminal closed or a kill. The launcher is
// given the chance to end as its close button ends it (settings saved, a download paused) instead
// of being cut off with unsaved edits.
#include <functional>
#include <string>

namespace launcher::platform {

// While it lives: SIGTERM, SIGINT and SIGHUP on POSIX; on Windows the console's Ctrl+C, close,
// logoff and shutdown events, and the window's WM_ENDSESSION (see watch_window). One at a time.
class SessionEndWatch {
  public:
    // `request_end` runs on a thread of the watch's own, never inside a signal handler, with what
    // ended the session ("SIGTERM", "console close"...): it asks the event loop to end. A second
    // signal of the same kind ends the process at once, should the first not be heard.
    explicit SessionEndWatch(std::function<void(const std::string& why)> request_end);
    ~SessionEndWatch();
    SessionEndWatch(const SessionEndWatch&) = delete;
    SessionEndWatch& operator=(const SessionEndWatch&) = delete;

    // Windows: the session's end reaches the window (`native_window`, an HWND) as a message after
    // which the process may be ended at any time, so `end_now` runs inside it, on the window's
    // thread, and must have saved everything when it returns. A null window stops watching the
    // one before. Elsewhere nothing.
    void watch_window(void* native_window, std::function<void(const std::string& why)> end_now);

    // The launcher has ended its work: a console event waiting for it lets the system go on.
    void finished();
};

} // namespace launcher::platform
