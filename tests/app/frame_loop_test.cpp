/*
 * Runs run_frame_loop against a fake desktop, so pacing is checked to the millisecond without real
 * waiting. The loop's hooks all work on one fake clock: a wait jumps to its timeout or the next
 * event, and a draw adds that frame's cost. Each test sets costs, events or a minimised span, lets
 * the loop run until the clock reaches the end, then compares the recorded times.
 */
#include "app/frame_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <vector>

namespace launcher {
namespace {

using ms = std::chrono::milliseconds;

// A window system on a fake clock: waiting moves the clock to the timeout or to the next event,
// drawing moves it by the frame's cost.
struct FakeDesktop {
    LoopClock::time_point t{};
    std::vector<ms> frame_costs; // cost of frame i (the last one repeats)
    std::deque<ms> events;       // repaint requests and other input, in time order
    // With both at -1 the window is never minimised: no time is at or past -1 and also before it.
    ms minimised_from{-1}, restored_at{-1};
    ms end{1000};
    std::vector<ms> frame_starts;
    std::vector<ms> rest_ticks;
    int waits_without_timeout = 0;

    ms now() const { return std::chrono::duration_cast<ms>(t.time_since_epoch()); }
    bool minimised() const { return now() >= minimised_from && now() < restored_at; }

    void wait(std::optional<LoopClock::duration> timeout) {
        // Restoring the window is an event too.
        std::deque<ms> wakes = events;
        if (restored_at > now()) wakes.push_back(restored_at);
        std::sort(wakes.begin(), wakes.end());
        // Events that passed while a frame was being drawn wake nothing; one due exactly now still
        // ends the wait at once.
        while (!wakes.empty() && wakes.front() < now())
            wakes.pop_front();
        // An untimed wait with no event left jumps to the end, so the loop closes instead of
        // hanging.
        const ms limit = timeout ? now() + std::chrono::duration_cast<ms>(*timeout) : end;
        const ms wake = wakes.empty() ? limit : std::min(wakes.front(), limit);
        if (!timeout) ++waits_without_timeout;
        t = LoopClock::time_point(std::max(wake, now()));
        while (!events.empty() && events.front() <= now())
            events.pop_front();
    }

    FrameLoopHooks hooks() {
        FrameLoopHooks h;
        h.now = [this] { return t; };
        h.wait_events = [this](std::optional<LoopClock::duration> timeout) { wait(timeout); };
        h.should_close = [this] { return now() >= end; };
        h.resting = [this] { return minimised(); };
        h.draw_frame = [this] {
            frame_starts.push_back(now());
            // The start is recorded first, so size minus one is this frame's index. frame_costs
            // must not be empty, or its own size minus one wraps around.
            const std::size_t i = std::min(frame_starts.size() - 1, frame_costs.size() - 1);
            t += frame_costs[i];
        };
        h.rest_tick = [this] { rest_ticks.push_back(now()); };
        return h;
    }
};

// Clamped, so a run with too few frames fails the comparison instead of reading past the end.
std::vector<ms> first(const std::vector<ms>& v, std::size_t n) {
    return {v.begin(), v.begin() + static_cast<std::ptrdiff_t>(std::min(n, v.size()))};
}

TEST(FrameLoop, WaitsOnlyForWhatIsLeftOfThePeriod) {
    struct Case {
        const char* name;
        std::vector<ms> costs;
        std::vector<ms> starts;
    };
    const Case cases[] = {
        {"cheap frames", {ms(2)}, {ms(0), ms(16), ms(32), ms(48), ms(64)}},
        {"frames of 11 ms (the software renderer)", {ms(11)}, {ms(0), ms(16), ms(32), ms(48)}},
        {"slow frames are not stretched", {ms(20)}, {ms(0), ms(20), ms(40), ms(60)}},
        {"one slow frame, then cheap ones", {ms(3), ms(30), ms(3)}, {ms(0), ms(16), ms(46), ms(62), ms(78)}},
    };
    for (const Case& c : cases) {
        FakeDesktop d;
        d.frame_costs = c.costs;
        run_frame_loop(d.hooks());
        EXPECT_EQ(first(d.frame_starts, c.starts.size()), c.starts) << c.name;
    }
    FakeDesktop d;
    d.frame_costs = {ms(2)};
    run_frame_loop(d.hooks());
    EXPECT_EQ(d.frame_starts.size(), 63u) << "about 60 frames a second"; // 0, 16, ... 992
}

TEST(FrameLoop, RepaintRequestsDrawAtOnce) {
    FakeDesktop d;
    d.frame_costs = {ms(2)};
    d.events = {ms(5), ms(9)};
    d.end = ms(40);
    run_frame_loop(d.hooks());
    // Each early frame restarts the 16 ms period: the draw at 9 puts the next one at 25, not at
    // 16.
    EXPECT_EQ(d.frame_starts, (std::vector<ms>{ms(0), ms(5), ms(9), ms(25)}));
}

TEST(FrameLoop, MinimisedDrawsNothingUntilRestored) {
    FakeDesktop d;
    d.frame_costs = {ms(2)};
    d.minimised_from = ms(40);
    d.restored_at = ms(500);
    d.events = {ms(100), ms(250)}; // a job's progress while minimised
    d.end = ms(530);
    run_frame_loop(d.hooks());
    for (ms start : d.frame_starts)
        EXPECT_FALSE(start >= ms(40) && start < ms(500)) << start.count();
    EXPECT_EQ(d.rest_ticks, (std::vector<ms>{ms(100), ms(250)})) << "woken, but only to keep the state";
    // The timed wait begun at 34 ends at 48, where the window is found minimised. The untimed
    // waits then run 48 to 100, 100 to 250 and 250 to 500.
    EXPECT_EQ(d.waits_without_timeout, 3) << "no timed wake-ups while minimised";
    // Drawing resumes at once on restore, then at the usual pace.
    EXPECT_EQ(std::vector<ms>(d.frame_starts.end() - 2, d.frame_starts.end()),
              (std::vector<ms>{ms(500), ms(516)}));
}

} // namespace
} // namespace launcher
