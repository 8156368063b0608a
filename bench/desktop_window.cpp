// Frame rate and CPU of the real launcher window under X: shown and idle, minimised, and shown or
// minimised while a download runs, beside a bare window of the same toolkit that only clears and
// presents at the same pace (the floor any window of this kind pays). desktop_window.sh runs the
// rounds on a display of its own with a window manager; this program counts the frames and is the
// floor window.
//
// usage: bench_desktop_window                          run the whole bench
//        bench_desktop_window --count-frames WINDOW S  frames the window presented in S seconds, and
//                                                      the most in any one second
//        bench_desktop_window --floor-window           the bare reference window
#include "app/frame_loop.h"

#include <GLFW/glfw3.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <sys/select.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "x_frame_times.h" // after GLFW: Xlib defines plain words as macros

namespace {

// The frames presented in the span, and the most of any one second in it (a window that sends only
// frames that changed shows its animations' rate there).
int count_frames(Window window, double seconds, int* peak_second) {
    std::vector<launcher::bench::FrameClock::time_point> times;
    if (!launcher::bench::frame_times(window, seconds, times)) return -1;
    const int frames = static_cast<int>(times.size());
    *peak_second = 0;
    for (std::size_t first = 0, last = 0; last < times.size(); ++last) {
        while (times[last] - times[first] >= std::chrono::seconds(1))
            ++first;
        *peak_second = std::max(*peak_second, static_cast<int>(last - first + 1));
    }
    return frames;
}

int floor_window() {
    if (!glfwInit()) return 1;
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
    glfwWindowHint(GLFW_DECORATED, GLFW_FALSE);
    glfwWindowHint(GLFW_TRANSPARENT_FRAMEBUFFER, GLFW_TRUE);
    GLFWwindow* window = glfwCreateWindow(1152, 648, "bench floor window", nullptr, nullptr);
    if (!window) return 1;
    glfwMakeContextCurrent(window);
    glfwSwapInterval(1);
    launcher::FrameLoopHooks hooks;
    hooks.now = [] { return launcher::LoopClock::now(); };
    hooks.wait_events = [](std::optional<launcher::LoopClock::duration> timeout) {
        if (!timeout)
            glfwWaitEvents();
        else if (timeout->count() <= 0)
            glfwPollEvents();
        else
            glfwWaitEventsTimeout(std::chrono::duration<double>(*timeout).count());
    };
    hooks.should_close = [window] { return glfwWindowShouldClose(window) != 0; };
    hooks.resting = [window] {
        return glfwGetWindowAttrib(window, GLFW_ICONIFIED) || !glfwGetWindowAttrib(window, GLFW_VISIBLE);
    };
    hooks.draw_frame = [window] {
        glClearColor(0.03f, 0.05f, 0.09f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glfwSwapBuffers(window);
    };
    launcher::run_frame_loop(hooks);
    glfwDestroyWindow(window);
    glfwTerminate();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--count-frames") == 0) {
        int peak = 0;
        const int frames =
            count_frames(static_cast<Window>(std::strtoul(argv[2], nullptr, 0)), std::atof(argv[3]), &peak);
        std::printf("%d %d\n", frames, peak);
        return frames < 0 ? 1 : 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--floor-window") == 0) return floor_window();
    const std::string script = std::string(ORVEL_SOURCE_DIR) + "/bench/desktop_window.sh";
    execl("/bin/bash", "bash", script.c_str(), argv[0], ORVEL_LAUNCHER_EXE, ORVEL_E2E_LAUNCHER_EXE,
          ORVEL_PART_HOST_EXE, static_cast<char*>(nullptr));
    std::perror("bench_desktop_window: cannot run its script");
    return 1;
}
