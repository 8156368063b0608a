#include "platform/files.h"

#include <cstdio>
#include <unistd.h>

namespace launcher::platform {

bool replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}

// POSIX paths are bytes already; names that are not UTF-8 are replaced where text is written out.
std::string path_to_utf8(const std::filesystem::path& path) {
    return path.native();
}

std::optional<std::filesystem::path> executable_path() {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || p.empty()) return std::nullopt;
    return p;
}

} // namespace launcher::platform
