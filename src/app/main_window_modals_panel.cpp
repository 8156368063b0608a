// The places of the modal windows, drawn above everything else.
#include "app/launcher_app.h"
#include "app/main_window_regions_gui.h"
#include "platform/files.h"
#include "settings/settings_window.h"

namespace launcher::main_window {

void draw_modal_windows(Frame& f) {
    // Settings: drawn inside the central panel after the menu, with its own backdrop over the whole
    // panel; its buttons become clicks of the main window.
    if (f.app.settings_open) {
        const SettingsWindowView view{platform::path_to_utf8(f.app.install_root), f.app.video.has_value(),
                                      f.t};
        for (SettingsClick c :
             settings_window({0, 0, PANEL_W, PANEL_H}, f.app.config, f.app.settings_tab, view)) {
            switch (c) {
            case SettingsClick::SaveAndClose:
                f.click(MainAction::SaveAndCloseSettings);
                break;
            case SettingsClick::ResetDefaults:
                f.click(MainAction::ResetSettings);
                break;
            case SettingsClick::RepairGameData:
                f.click(MainAction::RepairFromSettings);
                break;
            case SettingsClick::ChangeVideo:
                f.click(MainAction::ChangeVideo);
                break;
            case SettingsClick::UseStaticArt:
                f.click(MainAction::UseStaticArt);
                break;
            }
        }
    }
    // Calendar: pump the banner art, then the calendar window in its own top layer
    // "cal_modal_overlay"; it closes itself. Its body comes with the calendar window.
    if (f.app.calendar_open) {
    }
    // Gift codes: the gift-code window in its own top layer "codes_modal_overlay"; it closes itself.
    // Its body comes with the gift-code window.
    if (f.app.codes_open) {
    }
}

} // namespace launcher::main_window
