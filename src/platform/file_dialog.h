#pragma once
// The system's modal file-open dialog. Blocks the calling (GUI) thread until it is closed.
#include <filesystem>
#include <string>
#include <vector>

namespace launcher::platform {

// `extensions` without dots ("zip", "001"). Returns the chosen files, or nothing when the user
// cancels or no dialog can be shown on this system.
std::vector<std::filesystem::path> open_file_dialog(const std::string& title, const std::string& filter_name,
                                                    const std::vector<std::string>& extensions,
                                                    bool multi_select);

} // namespace launcher::platform
