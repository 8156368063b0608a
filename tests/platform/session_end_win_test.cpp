// A logoff or shutdown reaches the launcher's window as WM_ENDSESSION, after which the process may
// end at any moment: the launcher's end runs inside that message.
#include "platform/session_end.h"

#include <gtest/gtest.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string>
#include <vector>

namespace launcher::platform {
namespace {

// The window is never shown, and DefWindowProcW answers whatever the watch does not handle itself.
HWND plain_window() {
    static const wchar_t* const CLASS = L"orvel_session_end_test";
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = CLASS;
    // A repeated call would fail here, but the class stays registered and the window is still
    // created.
    RegisterClassW(&wc);
    return CreateWindowExW(0, CLASS, L"session end", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr,
                           wc.hInstance, nullptr);
}

TEST(SessionEnd, TheSessionsEndRunsTheLaunchersEndInsideTheMessage) {
    HWND window = plain_window();
    ASSERT_NE(window, nullptr);
    // Outlives the watch, whose window callback holds it by reference.
    std::vector<std::string> ended;
    {
        // This callback records nothing, so entries in the list come only from the window's one.
        SessionEndWatch watch([](const std::string&) {});
        watch.watch_window(window, [&ended](const std::string& why) { ended.push_back(why); });
        // Sent from the window's own thread, the message is handled before SendMessageW returns,
        // so each check needs no wait.
        EXPECT_EQ(SendMessageW(window, WM_QUERYENDSESSION, 0, 0), TRUE) << "the session may end";
        EXPECT_TRUE(ended.empty()) << "nothing ends before the session does";
        SendMessageW(window, WM_ENDSESSION, FALSE, 0);
        EXPECT_TRUE(ended.empty()) << "a cancelled end";
        // The lParam picks the reason: ENDSESSION_LOGOFF gives "logoff", 0 gives "shutdown".
        SendMessageW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
        SendMessageW(window, WM_ENDSESSION, TRUE, 0);
        EXPECT_EQ(ended, (std::vector<std::string>{"logoff", "shutdown"}));

        watch.watch_window(nullptr, nullptr);
        SendMessageW(window, WM_ENDSESSION, TRUE, 0);
        EXPECT_EQ(ended.size(), 2u) << "no longer watched";
    }
    DestroyWindow(window);
}

} // namespace
} // namespace launcher::platform
