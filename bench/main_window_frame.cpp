// CPU time per frame of the main window in the headless GUI, beside an empty toolkit frame (the
// floor every frame pays). Median over a few thousand frames, in microseconds.
#include "app/launcher_app.h"
#include "support/gui_harness.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace {

constexpr int FRAMES = 4000;
constexpr int WARM_UP = 100;

double thread_cpu_us() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

double median_frame_us(const std::function<void()>& frame) {
    for (int i = 0; i < WARM_UP; ++i)
        frame();
    std::vector<double> samples;
    samples.reserve(FRAMES);
    for (int i = 0; i < FRAMES; ++i) {
        const double start = thread_cpu_us();
        frame();
        samples.push_back(thread_cpu_us() - start);
    }
    std::nth_element(samples.begin(), samples.begin() + FRAMES / 2, samples.end());
    return samples[FRAMES / 2];
}

} // namespace

int main() {
    using launcher::testing::GuiHarness;
    GuiHarness gui;
    // The pointer over the action button, so hover fades and the tooltip-free path both run.
    gui.move_mouse(995, 586);
    const double main_window = median_frame_us([&] { gui.frame(); });
    const double empty = median_frame_us([&] {
        ImGui::NewFrame();
        ImGui::Render();
    });
    gui.app().main_window().menu_open = true;
    gui.move_mouse(760, 468);
    const double with_menu = median_frame_us([&] { gui.frame(); });
    std::printf("main window frame (median of %d): %.1f us CPU\n", FRAMES, main_window);
    std::printf("  with the menu open:             %.1f us CPU\n", with_menu);
    std::printf("empty toolkit frame (the floor):  %.1f us CPU\n", empty);
    std::printf("ratio main window / floor:        %.1fx\n", main_window / std::max(empty, 0.001));
    return 0;
}
