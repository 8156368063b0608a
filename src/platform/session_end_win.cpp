#include "platform/session_end.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <mutex>
#include <utility>

namespace launcher::platform {

namespace {

// The system gives a console handler 5 s after a close before it ends the process.
constexpr DWORD CONSOLE_WAIT_MS = 4500;

std::mutex g_mutex;
std::function<void(const std::string&)> g_request_end;
std::function<void(const std::string&)> g_end_now;
HANDLE g_finished = nullptr; // manual-reset event, set by finished()
HWND g_window = nullptr;
WNDPROC g_previous_proc = nullptr;

const char* console_event_name(DWORD type) {
    switch (type) {
    case CTRL_C_EVENT:
        return "Ctrl+C";
    case CTRL_BREAK_EVENT:
        return "Ctrl+Break";
    case CTRL_CLOSE_EVENT:
        return "console close";
    case CTRL_LOGOFF_EVENT:
        return "logoff";
    case CTRL_SHUTDOWN_EVENT:
        return "shutdown";
    }
    return nullptr;
}

// Runs on a thread the system starts for the event.
BOOL WINAPI on_console_event(DWORD type) {
    const char* why = console_event_name(type);
    if (!why) return FALSE;
    std::function<void(const std::string&)> request;
    HANDLE finished = nullptr;
    {
        std::lock_guard lock(g_mutex);
        request = g_request_end;
        // A handle of its own: the watch may end, and close its handle, while this one still waits.
        if (g_finished)
            DuplicateHandle(GetCurrentProcess(), g_finished, GetCurrentProcess(), &finished, SYNCHRONIZE,
                            FALSE, 0);
    }
    if (request) request(why);
    // After a close, logoff or shutdown the process ends as soon as this returns: wait for the
    // launcher to have saved.
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT && finished)
        WaitForSingleObject(finished, CONSOLE_WAIT_MS);
    if (finished) CloseHandle(finished);
    return TRUE;
}

LRESULT CALLBACK session_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_ENDSESSION && wparam) {
        std::function<void(const std::string&)> end_now;
        {
            std::lock_guard lock(g_mutex);
            end_now = g_end_now;
        }
        if (end_now) end_now((lparam & ENDSESSION_LOGOFF) ? "logoff" : "shutdown");
        return 0;
    }
    return CallWindowProcW(g_previous_proc, window, message, wparam, lparam);
}

} // namespace

SessionEndWatch::SessionEndWatch(std::function<void(const std::string& why)> request_end) {
    {
        std::lock_guard lock(g_mutex);
        g_request_end = std::move(request_end);
        g_finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

namespace {

void stop_watching_window() {
    if (g_window && g_previous_proc && IsWindow(g_window))
        SetWindowLongPtrW(g_window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_previous_proc));
    g_window = nullptr;
    g_previous_proc = nullptr;
    std::lock_guard lock(g_mutex);
    g_end_now = nullptr;
}

} // namespace

SessionEndWatch::~SessionEndWatch() {
    SetConsoleCtrlHandler(on_console_event, FALSE);
    stop_watching_window();
    std::lock_guard lock(g_mutex);
    g_request_end = nullptr;
    if (g_finished) {
        SetEvent(g_finished); // a handler still waiting goes on
        CloseHandle(g_finished);
        g_finished = nullptr;
    }
}

void SessionEndWatch::watch_window(void* native_window, std::function<void(const std::string& why)> end_now) {
    stop_watching_window();
    HWND window = static_cast<HWND>(native_window);
    if (!window) return;
    {
        std::lock_guard lock(g_mutex);
        g_end_now = std::move(end_now);
    }
    g_window = window;
    g_previous_proc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(session_window_proc)));
}

void SessionEndWatch::finished() {
    std::lock_guard lock(g_mutex);
    if (g_finished) SetEvent(g_finished);
}

} // namespace launcher::platform
