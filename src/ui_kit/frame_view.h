#pragma once
// What every window of a frame reads (its clock, its screen, this frame's keys) and where it leaves
// its clicks. A window draws from a const view and changes nothing it does not own while drawing;
// what it asks for runs after the frame.
#include "ui_kit/paint.h"

#include <functional>
#include <utility>

namespace launcher {

struct FrameView {
    float t = 0.0f;              // the frame clock
    ui_kit::Rect screen;         // the whole window
    bool escape_pressed = false; // Esc went down since the last frame, however short the tap
};

// Takes a window's clicks in screen order; `drop_all` forgets this frame's clicks so far (a press
// that only closes a menu does nothing else).
template <class Click> class ClickSink {
  public:
    ClickSink(std::function<void(Click)> push, std::function<void()> drop_all = {})
        : push_(std::move(push)), drop_all_(std::move(drop_all)) {}

    void operator()(Click click) const { push_(std::move(click)); }
    void drop_all() const {
        if (drop_all_) drop_all_();
    }

  private:
    std::function<void(Click)> push_;
    std::function<void()> drop_all_;
};

} // namespace launcher
