// The places of the modal windows, drawn above everything else.
#include "app/launcher_app.h"
#include "app/main_window_regions_gui.h"

namespace launcher::main_window {

void draw_modal_windows(Frame& f) {
    // Settings: drawn inside the central panel after the menu, with its own backdrop over the whole
    // panel; its "set_close" and "SAVE & APPLY" save and clear settings_open. Its body comes with
    // the settings window.
    if (f.app.settings_open) {
    }
    // Calendar: pump the banner art, then the calendar window in its own top layer
    // "cal_modal_overlay"; it closes itself.
    if (f.app.calendar_open) f.app.calendar_frame(f.t);
    // Gift codes: the gift-code window in its own top layer "codes_modal_overlay"; it closes itself.
    // Its body comes with the gift-code window.
    if (f.app.codes_open) {
    }
}

} // namespace launcher::main_window
