#pragma once
// CPU time per frame of the headless GUI: the thread's own CPU clock around each frame, median of
// many frames after a warm-up.
#include "support/gui_harness.h"

#include <algorithm>
#include <ctime>
#include <vector>

namespace launcher::bench {

inline double thread_cpu_us() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

inline double median(std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

inline double median_frame_us(testing::GuiHarness& gui, int frames, int warm_up) {
    for (int i = 0; i < warm_up; ++i)
        gui.frame();
    std::vector<double> samples;
    samples.reserve(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        const double start = thread_cpu_us();
        gui.frame();
        samples.push_back(thread_cpu_us() - start);
    }
    return median(std::move(samples));
}

} // namespace launcher::bench
