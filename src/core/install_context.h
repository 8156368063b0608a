#pragma once
// The install a window works on: its root, the outside services' addresses and the settings, with
// the one way the settings reach the disk.
#include "core/config.h"
#include "core/endpoints.h"

#include <filesystem>

namespace launcher {

struct InstallContext {
    std::filesystem::path root;
    bool folder_missing = false; // root is then only the built-in name: never written
    Endpoints endpoints;
    LauncherConfig config;
    bool config_unreadable = false; // the file at start could not be read and is not kept aside yet

    // Writes the settings file; failures are ignored (the settings stay in memory). A file that could
    // not be read at start is first kept as launcher_config.json.bad. Nothing without a game folder.
    void save_config();
};

} // namespace launcher
