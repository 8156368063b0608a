#pragma once
// When a window under X presented its frames, from the damage extension: with a report on each
// change from clean to damaged, cleared at once, one report is one frame.
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <sys/select.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <vector>

namespace launcher::bench {

using FrameClock = std::chrono::steady_clock;

// The times of the frames `window` presented within `seconds`, or until `stop` is set; false when
// the display or its damage extension is not there.
// `started` runs once the window is watched, just before the span begins.
inline bool frame_times(Window window, double seconds, std::vector<FrameClock::time_point>& times,
                        const std::atomic<bool>* stop = nullptr, const std::function<void()>& started = {}) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return false;
    int event_base = 0, error_base = 0;
    if (!XDamageQueryExtension(d, &event_base, &error_base)) {
        XCloseDisplay(d);
        return false;
    }
    const Damage damage = XDamageCreate(d, window, XDamageReportNonEmpty);
    XSync(d, False);
    if (started) started();
    const auto end = FrameClock::now() +
                     std::chrono::duration_cast<FrameClock::duration>(std::chrono::duration<double>(seconds));
    for (;;) {
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == event_base + XDamageNotify) {
                times.push_back(FrameClock::now());
                XDamageSubtract(d, damage, None, None);
                XFlush(d);
            }
        }
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(end - FrameClock::now());
        if (left.count() <= 0 || (stop && stop->load())) break;
        // A stop is seen within 50 ms.
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(ConnectionNumber(d), &fds);
        timeval tv{0, static_cast<suseconds_t>(std::min<long long>(left.count(), 50000))};
        select(ConnectionNumber(d) + 1, &fds, nullptr, nullptr, &tv);
    }
    XDamageDestroy(d, damage);
    XCloseDisplay(d);
    return true;
}

} // namespace launcher::bench
