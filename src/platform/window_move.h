#pragma once
// Moving a borderless window by its own title strip.

namespace launcher::platform {

// How far the pointer goes with the button held before a press on the title strip moves the window.
inline constexpr double WINDOW_MOVE_THRESHOLD = 4.0; // window pixels

// A press on the title strip becomes a move only once the pointer has left a small square around
// the press with the button still down, so a plain click moves nothing: a system move started on a
// press whose release had already come would follow the pointer until the next click.
class WindowMoveGesture {
  public:
    void press(double x, double y) {
        armed_ = true;
        press_x_ = x;
        press_y_ = y;
    }
    // While a press is armed, each time the pointer is looked at: true once, when the move starts;
    // a release first disarms it.
    bool should_start(bool button_down, double x, double y, double threshold = WINDOW_MOVE_THRESHOLD) {
        if (!armed_) return false;
        if (!button_down) {
            armed_ = false;
            return false;
        }
        const double dx = x - press_x_, dy = y - press_y_;
        if (dx * dx + dy * dy < threshold * threshold) return false;
        armed_ = false;
        return true;
    }
    bool armed() const { return armed_; }
    double press_x() const { return press_x_; }
    double press_y() const { return press_y_; }

  private:
    bool armed_ = false;
    double press_x_ = 0, press_y_ = 0;
};

// Hands the held button on the title strip to the system, which moves the window until the button
// is released (Windows: the caption's move, with Aero Snap and moves across monitors). Returns once
// the move has ended, at once when the button is no longer down; false where the system has no such
// move and the caller moves the window.
// `native_window` is the system's window handle (HWND).
bool run_system_window_move(void* native_window);

} // namespace launcher::platform
