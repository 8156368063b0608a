#pragma once
// The install a window works on: its root, the outside services' addresses and the settings, with
// the one way the settings reach the disk.
#include "core/config.h"
#include "core/endpoints.h"
#include "core/task.h"

#include <filesystem>
#include <optional>
#include <string>

namespace launcher {

struct InstallContext {
    std::filesystem::path root;
    bool folder_missing = false; // root is then only the built-in name: never written
    Endpoints endpoints;
    LauncherConfig config;
    bool config_unreadable = false; // the file at start could not be read and is not kept aside yet
    std::optional<std::string> settings_save_error; // the last write's failure, shown on the main card
    // The jobs that end in the game's files on disk (the game data's, the APK rebuild) take turns:
    // their slots join this group.
    SharedTaskGroup game_files = make_task_group();

    // Writes the settings file. A failed write (after waiting for a program that held the file)
    // leaves the settings in memory and is kept in settings_save_error until a later write succeeds.
    // A file that could not be read at start is first kept as launcher_config.json.bad; while that
    // copy cannot be made nothing is written over the file, and that failure is kept the same way.
    // Nothing without a game folder.
    void save_config();
};

} // namespace launcher
