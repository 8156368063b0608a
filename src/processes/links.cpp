/*
 * Builds the platform's command for a web page or a folder and starts it as a child process, which
 * `opener_failed` can poll afterwards.
 */
#include "processes/links.h"

#include "core/install_paths.h"
#include "platform/files.h"

#include <chrono>

namespace launcher {

Result<platform::ChildProcess> open_url(const std::string& url) {
    return platform::start_process(platform::web_page_command(url));
}

Result<platform::ChildProcess> open_save_folder(const std::filesystem::path& install_root) {
    return platform::start_process(platform::folder_command(game_fs_root(install_root)));
}

Result<platform::ChildProcess> open_log_folder(const std::filesystem::path& install_root) {
    // Comes first, since the file manager needs a folder that exists.
    platform::create_folders(log_dir(install_root));
    return platform::start_process(platform::folder_command(log_dir(install_root)));
}

bool opener_failed(const platform::ChildProcess& opener) {
    if (!platform::opener_exit_code_tells_failure()) return false;
    // A zero wait only polls: no code yet gives false, code 0 false, code 1 true.
    const auto code = opener.wait(std::chrono::milliseconds(0));
    return code && *code != 0;
}

std::string download_page_link(const Endpoints& endpoints) {
    return join_url(endpoints.website_base, "/download/");
}

} // namespace launcher
