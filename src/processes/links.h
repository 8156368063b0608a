#pragma once
// Handing web pages to the default browser and the save folder to the file manager. The opener is
// a child that ends quickly; whether it managed is told by its start and, where the system's opener
// says so, by its exit code.
#include "core/endpoints.h"
#include "platform/process.h"
#include "platform/result.h"

#include <filesystem>
#include <string>

namespace launcher {

// The opener started; otherwise the reason it could not ("xdg-open: No such file or directory").
Result<platform::ChildProcess> open_url(const std::string& url);
Result<platform::ChildProcess> open_save_folder(const std::filesystem::path& install_root);
// The launcher's log folder (build/logs), made first if the log could not make it.
Result<platform::ChildProcess> open_log_folder(const std::filesystem::path& install_root);

// Whether an opener has ended and reported that it could not open what it was given. A child still
// running has not failed (yet).
bool opener_failed(const platform::ChildProcess& opener);

// The download page, opened by "WEB ↗" of the patch-notes card.
std::string download_page_link(const Endpoints& endpoints);

} // namespace launcher
