#pragma once
// Handing web pages to the default browser and the save folder to the file manager. Failures are
// ignored: a link that does not open shows nothing.
#include <filesystem>
#include <string>

namespace launcher {

void open_url(const std::string& url);
void open_save_folder(const std::filesystem::path& install_root);

} // namespace launcher
