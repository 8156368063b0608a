#pragma once
// The gift-code window as a feature: its window state, its record and job slots. It draws from the
// frame, leaves its clicks in a sink, and runs them after the frame.
#include "codes/catalog.h"
#include "codes/codes_window.h"
#include "core/desktop_services.h"
#include "core/feature_context.h"
#include "core/feature_parts.h"
#include "core/install_context.h"
#include "ui_kit/colors.h"
#include "ui_kit/frame_view.h"

#include <vector>

namespace launcher {

struct CodesFeature {
    // As a modal window of the launcher: its click, its top layer and where it stands.
    using Click = CodesClick;
    static constexpr const char* LAYER = "codes_modal_overlay";
    static constexpr Opener OPENER{"top_codes", "GIFT CODES", OpenerIcon::Diamond, ui_kit::PURPLE, 122};
    static ui_kit::Rect window_rect(ui_kit::Rect screen) { return codes_window_rect(screen); }

    CodesWindowState window; // category, search, selected preset, batch quantity
    SharedCodeCatalog catalog;
    CodeSlots slots;

    void set_up(FeatureContext& ctx) { slots = make_code_slots(catalog, ctx.repaint); }
    // Opening the window syncs the catalogue (unless a sync runs).
    void open(FeatureContext& ctx);
    void draw_window(const FrameView& frame, const ClickSink<CodesClick>& clicks);
    // False when the click closes the window.
    bool perform(const CodesClick& click, FeatureContext& ctx);
    std::vector<MenuEntry<CodesClick>> menu_entries() const { return {}; }
};

} // namespace launcher
