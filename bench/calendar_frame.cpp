// CPU time per frame with the calendar window open (a week of 12 banner cards with their art, 50
// weeks in the rail) beside the main window alone, in the headless GUI. Rounds alternate which side
// runs first; the ratio is taken per round, and each side's drawing is checked.
#include "calendar/calendar_data.h"
#include "frame_timing.h"
#include "support/calendar_fixture.h"
#include "support/gui_harness.h"

#include <imgui.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

namespace {

using launcher::bench::median;
using launcher::testing::GuiHarness;

constexpr int ROUNDS = 9;
constexpr int FRAMES = 600;
constexpr int WARM_UP = 60;
constexpr std::uintptr_t FIRST_ART = 5000;

double median_frame_us(GuiHarness& gui) {
    return launcher::bench::median_frame_us(gui, FRAMES, WARM_UP);
}

// Art images and rail rows the last frame drew.
struct Drawn {
    int art = 0;
    bool main_card = false;
};
Drawn drawn(const GuiHarness& gui) {
    Drawn d;
    const ImDrawData* dd = ImGui::GetDrawData();
    for (int i = 0; dd && i < dd->CmdListsCount; ++i) {
        for (const ImDrawCmd& cmd : dd->CmdLists[i]->CmdBuffer) {
            const auto id = reinterpret_cast<std::uintptr_t>(cmd.TextureId);
            if (id >= FIRST_ART && id < FIRST_ART + 100) ++d.art;
        }
    }
    d.main_card = gui.drew_control("hero_cta");
    return d;
}

} // namespace

int main() {
    using namespace launcher;
    GuiHarness gui;
    LauncherApp& app = gui.app();
    auto data = read_calendar_data(testing::calendar_document(50, 7, 12));
    if (!data) {
        std::fprintf(stderr, "bench document unreadable: %s\n", data.error().c_str());
        return 1;
    }
    auto schedule = std::make_shared<const CalendarData>(std::move(*data));
    {
        auto s = app.feature<CalendarFeature>().record.lock();
        s->data = schedule;
        s->banner_week = 4;
        s->week = 4;
        s->status = calendar_ready_text(*schedule);
    }
    // Every card of the week has its texture, so no fetch starts and each card draws its image.
    std::uintptr_t next = FIRST_ART;
    for (const CalendarBanner& b : schedule->banners) {
        if (b.week != 7 || !b.art) continue;
        ui_kit::Texture t;
        t.id = reinterpret_cast<ImTextureID>(next++);
        t.width = 680;
        t.height = 240;
        app.feature<CalendarFeature>().art.textures[*b.art] = t;
    }
    app.feature<CalendarFeature>().window.week = 7;
    // The pointer over the first banner card, so its hover fade runs.
    gui.move_mouse(700, 260);

    std::vector<double> closed_us, open_us, ratios;
    bool ok = true;
    for (int round = 0; round < ROUNDS; ++round) {
        double closed = 0, open = 0;
        for (int side = 0; side < 2; ++side) {
            const bool calendar = (side == 0) == (round % 2 == 0);
            if (calendar) {
                app.show_overlay<CalendarFeature>();
            } else {
                app.close_overlay();
            }
            const double us = median_frame_us(gui);
            const Drawn d = drawn(gui);
            if (calendar) {
                open = us;
                ok = ok && d.art >= 3 && gui.drew_control("cal_week_50") == false &&
                     gui.drew_control("cal_week_7");
            } else {
                closed = us;
                ok = ok && d.art == 0 && d.main_card;
            }
        }
        closed_us.push_back(closed);
        open_us.push_back(open);
        ratios.push_back(open / std::max(closed, 0.001));
    }
    if (!ok) {
        std::fprintf(stderr, "a frame did not draw what it should (cards with art, rail rows, main card)\n");
        return 1;
    }
    std::printf("main window alone (median of %d rounds x %d frames): %7.1f us CPU\n", ROUNDS, FRAMES,
                median(closed_us));
    std::printf("calendar open, 12 cards with art, 50 weeks:          %7.1f us CPU\n", median(open_us));
    std::printf("ratio calendar open / main window alone:             %.2fx (range %.2f - %.2f)\n",
                median(ratios), *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()));
    return 0;
}
