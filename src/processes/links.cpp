#include "processes/links.h"

#include "core/install_paths.h"
#include "platform/process.h"

namespace launcher {

void open_url(const std::string& url) {
    (void)platform::start_process(platform::web_page_command(url));
}

void open_save_folder(const std::filesystem::path& install_root) {
    (void)platform::start_process(platform::folder_command(game_fs_root(install_root)));
}

} // namespace launcher
