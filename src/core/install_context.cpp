#include "core/install_context.h"

#include "core/install_paths.h"
#include "platform/files.h"
#include "platform/log.h"

namespace launcher {

void InstallContext::save_config() {
    if (folder_missing) return;
    // A file that could not be read is kept aside before the first save replaces it; while that
    // copy cannot be made, nothing is written over the file.
    if (config_unreadable) {
        const auto kept = keep_unreadable_config(root);
        if (!kept) {
            platform::log_error("settings not saved: the unreadable file could not be kept aside: {}",
                                kept.error());
            settings_save_error = "Settings not saved: " + kept.error();
            return;
        }
        platform::log_info("settings: the unreadable file was kept as {}",
                           platform::path_to_utf8(unreadable_config_path(root)));
        config_unreadable = false;
    }
    const auto saved = launcher::save_config(root, config);
    if (saved) {
        settings_save_error.reset();
    } else {
        settings_save_error = "Settings not saved: " + saved.error();
        platform::log_error("{}", *settings_save_error);
    }
}

} // namespace launcher
