#include "core/install_context.h"

namespace launcher {

void InstallContext::save_config() {
    if (folder_missing) return;
    // A file that could not be read is kept aside before the first save replaces it; while that
    // copy cannot be made, nothing is written over the file.
    if (config_unreadable) {
        if (auto kept = keep_unreadable_config(root); !kept) {
            settings_save_error = "Settings not saved: " + kept.error();
            return;
        }
        config_unreadable = false;
    }
    const auto saved = launcher::save_config(root, config);
    if (saved) {
        settings_save_error.reset();
    } else {
        settings_save_error = "Settings not saved: " + saved.error();
    }
}

} // namespace launcher
