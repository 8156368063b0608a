// A press on the title strip moves the window only once the pointer has gone a few pixels with the
// button held; a plain click, however slow, moves nothing.
#include "platform/window_move.h"

#include <gtest/gtest.h>

#include <vector>

namespace launcher::platform {
namespace {

struct Look {
    bool down;
    double x, y;
};

TEST(WindowMoveGesture, StartsOncePastTheThresholdWithTheButtonDown) {
    struct Case {
        const char* name;
        std::vector<Look> looks; // after a press at (100, 30)
        std::vector<bool> starts;
    };
    const Case cases[] = {
        {"plain click", {{false, 100, 30}, {false, 200, 130}}, {false, false}},
        {"held still", {{true, 100, 30}, {true, 102, 32}, {true, 100, 30}}, {false, false, false}},
        {"released after a small wobble, then moved",
         {{true, 102, 31}, {false, 102, 31}, {false, 300, 200}},
         {false, false, false}},
        {"dragged",
         {{true, 101, 30}, {true, 104, 30}, {true, 140, 70}, {true, 180, 90}},
         {false, true, false, false}},
        {"dragged up and left", {{true, 97, 27}}, {true}},
        {"moved while up, then pressed again elsewhere", {{false, 150, 30}, {true, 160, 40}}, {false, false}},
    };
    for (const Case& c : cases) {
        WindowMoveGesture gesture;
        gesture.press(100, 30);
        std::vector<bool> starts;
        for (const Look& l : c.looks)
            starts.push_back(gesture.should_start(l.down, l.x, l.y));
        EXPECT_EQ(starts, c.starts) << c.name;
        EXPECT_FALSE(gesture.armed() && !c.looks.back().down) << c.name;
    }
    WindowMoveGesture never_pressed;
    EXPECT_FALSE(never_pressed.should_start(true, 500, 500));
}

} // namespace
} // namespace launcher::platform
