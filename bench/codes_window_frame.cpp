// CPU time per frame with the gift-code window open over a catalogue of 500 presets, beside the main
// window alone. Rounds alternate which side runs first; each round's ratio is the median frame of
// one side over the other's. Every side's picture is checked: the window and only the rows in view.
#include "frame_timing.h"
#include "support/gui_harness.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace {

using launcher::CodePreset;
using launcher::bench::median;
using launcher::testing::GuiHarness;

constexpr int ROUNDS = 9;
constexpr int FRAMES = 1500;
constexpr int WARM_UP = 100;
constexpr int PRESET_COUNT = 500;

double median_frame_us(GuiHarness& gui) {
    return launcher::bench::median_frame_us(gui, FRAMES, WARM_UP);
}

// Labels and categories as the bridge sends them: every category, a few long labels.
std::vector<CodePreset> catalogue() {
    const std::vector<std::string> kinds = {"Cubes", "Points", "Ticket", "Pack",   "Hero",
                                            "Blade", "Mail",   "Ring",   "Sigil",  "Core",
                                            "Shard", "Key",    "Vision", "Outfit", "Song"};
    std::vector<CodePreset> out;
    for (int i = 0; i < PRESET_COUNT; ++i) {
        const std::size_t k = static_cast<std::size_t>(i) % launcher::CODE_CATEGORIES.size();
        std::string label = std::to_string((i + 1) * 50) + " " + kinds[k];
        if (i % 7 == 0) label += " of the Verdant Crown Expedition (Limited Edition)";
        out.push_back({i + 1, label, std::string(launcher::CODE_CATEGORIES[k]), (i + 1) * 50, 900000 + i});
    }
    return out;
}

std::string row(int id) {
    return "codes_preset_" + std::to_string(id);
}

} // namespace

int main() {
    GuiHarness gui;
    launcher::LauncherApp& app = gui.app();
    {
        auto c = app.feature<launcher::CodesFeature>().catalog.lock();
        c->presets = catalogue();
        c->generated =
            launcher::make_code_batch({"MXL-7Q2KD-9XWPL-33HZA-K0RTM", "MXL-B1N8F-44GUE-XX0PA-7HQWE"});
        c->status = "TALIRON GENERATOR READY  \xE2\x80\xA2  500 OFFICIAL PRESETS LOADED";
    }
    // A search every label matches, so the list holds all 500 and only the rows in view are drawn.
    app.feature<launcher::CodesFeature>().window.search = "0";
    gui.move_mouse(500, 240); // over a row of the list (or the main window's cards when closed)

    bool ok = true;
    auto check = [&](bool open) {
        gui.frame();
        const bool window = gui.drew_control("codes_close");
        const bool first_row = gui.drew_control(row(1)), last_row = gui.drew_control(row(PRESET_COUNT));
        const bool main_window = gui.drew_control("hero_cta");
        const bool as_expected =
            open ? (window && first_row && !last_row && main_window) : (!window && !first_row && main_window);
        if (!as_expected) {
            std::fprintf(stderr, "%s frame drew the wrong picture\n", open ? "gift-code" : "main-window");
            ok = false;
        }
    };

    std::vector<double> main_us, codes_us, ratios;
    for (int r = 0; r < ROUNDS; ++r) {
        double main_side = 0, codes_side = 0;
        for (int side = 0; side < 2; ++side) {
            const bool open = (side == 0) == (r % 2 == 0);
            if (open) {
                app.show_overlay<launcher::CodesFeature>();
            } else {
                app.close_overlay();
            }
            check(open);
            (open ? codes_side : main_side) = median_frame_us(gui);
        }
        main_us.push_back(main_side);
        codes_us.push_back(codes_side);
        ratios.push_back(codes_side / std::max(main_side, 0.001));
    }
    const auto [lo, hi] = std::minmax_element(ratios.begin(), ratios.end());
    std::printf("main window alone (median of %d rounds x %d frames): %.1f us CPU\n", ROUNDS, FRAMES,
                median(main_us));
    std::printf("gift-code window open, 500 presets, all listed:     %.1f us CPU\n", median(codes_us));
    std::printf("ratio open / main window alone:                     %.2fx (range %.2f - %.2f)\n",
                median(ratios), *lo, *hi);
    return ok ? 0 : 1;
}
