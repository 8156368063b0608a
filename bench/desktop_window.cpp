// Frame rate and CPU of the real launcher window under X: shown and idle, minimised, and shown or
// minimised while a download runs, beside a bare window of the same toolkit that only clears and
// presents at the same pace (the floor any window of this kind pays). desktop_window.sh runs the
// rounds on a display of its own with a window manager; this program counts the frames and is the
// floor window.
//
// usage: bench_desktop_window                          run the whole bench
//        bench_desktop_window --count-frames WINDOW S PID XPID
//                                                      frames the window presented in S seconds, the
//                                                      most in any one second, the span, and the CPU
//                                                      of PID and of the X server over that span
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
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_util.h"
#include "x_frame_times.h" // after GLFW: Xlib defines plain words as macros

namespace {

struct Counted {
    int frames = -1, peak_second = 0;
    double span = 0, cpu = 0, x_cpu = 0; // seconds, all over the same span as the frames
};

// The frames presented in the span, the most of any one second in it (a window that sends only
// frames that changed shows its animations' rate there), and the CPU of `pid` and of the X server
// over exactly the span the frames were counted in.
Counted count_frames(Window window, double seconds, long pid, long x_server) {
    std::vector<launcher::bench::FrameClock::time_point> times;
    Counted c;
    launcher::bench::FrameClock::time_point t0;
    double cpu0 = 0, x0 = 0;
    const auto started = [&] {
        cpu0 = launcher::bench::process_cpu_seconds(pid);
        x0 = launcher::bench::process_cpu_seconds(x_server);
        t0 = launcher::bench::FrameClock::now();
    };
    if (!launcher::bench::frame_times(window, seconds, times, nullptr, started)) return c;
    c.cpu = launcher::bench::process_cpu_seconds(pid) - cpu0;
    c.x_cpu = launcher::bench::process_cpu_seconds(x_server) - x0;
    c.span = std::chrono::duration<double>(launcher::bench::FrameClock::now() - t0).count();
    c.frames = static_cast<int>(times.size());
    for (std::size_t first = 0, last = 0; last < times.size(); ++last) {
        while (times[last] - times[first] >= std::chrono::seconds(1))
            ++first;
        c.peak_second = std::max(c.peak_second, static_cast<int>(last - first + 1));
    }
    return c;
}

int floor_window() {
    if (!glfwInit()) return 1;
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
    glfwWindowHint(GLFW_DECORATED, GLFW_FALSE);
    // Opaque: the floor is the least a window of this size costs, and a transparent one costs the X
    // server more.
    glfwWindowHint(GLFW_TRANSPARENT_FRAMEBUFFER, GLFW_FALSE);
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
    if (argc == 6 && std::strcmp(argv[1], "--count-frames") == 0) {
        const Counted c = count_frames(static_cast<Window>(std::strtoul(argv[2], nullptr, 0)),
                                       std::atof(argv[3]), std::atol(argv[4]), std::atol(argv[5]));
        std::printf("%d %d %.3f %.3f %.3f\n", c.frames, c.peak_second, c.span, c.cpu, c.x_cpu);
        return c.frames < 0 ? 1 : 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--floor-window") == 0) return floor_window();
    const std::string script = std::string(ORVEL_SOURCE_DIR) + "/bench/desktop_window.sh";
    execl("/bin/bash", "bash", script.c_str(), argv[0], ORVEL_LAUNCHER_EXE, ORVEL_E2E_LAUNCHER_EXE,
          ORVEL_PART_HOST_EXE, static_cast<char*>(nullptr));
    std::perror("bench_desktop_window: cannot run its script");
    return 1;
}
