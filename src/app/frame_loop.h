#pragma once
// When the event loop draws: one frame every 16 ms while the window is shown (the wait is only what
// is left of the period, so slow frames are not stretched further), at once when an event or a
// repaint request arrives, and never while the window is minimised or hidden.
#include <chrono>
#include <functional>
#include <optional>

namespace launcher {

using LoopClock = std::chrono::steady_clock;

inline constexpr std::chrono::milliseconds FRAME_PERIOD{16};

// What the loop needs from the window system; the desktop window passes GLFW, tests a fake clock.
struct FrameLoopHooks {
    std::function<LoopClock::time_point()> now;
    // Processes pending events, waiting at most `timeout` for one (0: do not wait); nothing: wait
    // until an event or a repaint request comes.
    std::function<void(std::optional<LoopClock::duration> timeout)> wait_events;
    std::function<bool()> should_close;
    std::function<bool()> resting; // minimised or hidden: nothing is drawn
    std::function<void()> draw_frame;
    // Runs on every wake while resting: keeps the state up to date without drawing.
    std::function<void()> rest_tick;
};

void run_frame_loop(const FrameLoopHooks& hooks, LoopClock::duration period = FRAME_PERIOD);

} // namespace launcher
