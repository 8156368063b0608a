#pragma once
// The gift-code window as a feature: its window state, its record and job slots. It draws from the
// frame, leaves its clicks in a sink, and runs them after the frame.
#include "codes/catalog.h"
#include "codes/codes_window.h"
#include "core/desktop_services.h"
#include "core/install_context.h"
#include "ui_kit/frame_view.h"

namespace launcher {

struct CodesFeature {
    // As a modal window of the launcher: its click, its top layer and where it stands.
    using ClickType = CodesClick;
    static constexpr const char* LAYER = "codes_modal_overlay";
    static ui_kit::Rect window_rect(ui_kit::Rect screen) { return codes_window_rect(screen); }

    CodesWindowState window; // category, search, selected preset, batch quantity
    SharedCodeCatalog catalog;
    CodeSlots slots;

    explicit CodesFeature(const Repaint& repaint = {}) : slots(make_code_slots(catalog, repaint)) {}

    // Opening the window syncs the catalogue (unless a sync runs).
    void open(const InstallContext& install);
    void draw(const FrameView& frame, const ClickSink<CodesClick>& clicks);
    // False when the click closes the window.
    bool perform(const CodesClick& click, DesktopServices& desktop, const InstallContext& install);
};

} // namespace launcher
