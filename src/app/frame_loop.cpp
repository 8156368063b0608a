/*
 * Alternates between waiting for events and drawing until the hooks say to close. The only state
 * kept between rounds is the start time of the last frame, which is empty until one is drawn.
 */
#include "app/frame_loop.h"

namespace launcher {

void run_frame_loop(const FrameLoopHooks& hooks, LoopClock::duration period) {
    std::optional<LoopClock::time_point> last_start;
    while (!hooks.should_close()) {
        if (hooks.resting()) {
            hooks.wait_events(std::nullopt);
            if (hooks.resting()) {
                if (hooks.rest_tick) hooks.rest_tick();
                continue;
            }
            last_start.reset(); // restored: draw at once
        } else if (last_start) {
            // Measured from the start of the last frame: with a 16 ms period, a frame that took 5
            // ms leaves 11 to wait, and one that took 20 leaves -4, which becomes 0.
            const LoopClock::duration left = *last_start + period - hooks.now();
            hooks.wait_events(left > LoopClock::duration::zero() ? left : LoopClock::duration::zero());
        } else {
            hooks.wait_events(LoopClock::duration::zero());
        }
        if (hooks.should_close()) break;
        if (hooks.resting()) continue;
        last_start = hooks.now();
        hooks.draw_frame();
    }
}

} // namespace launcher
