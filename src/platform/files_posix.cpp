#include "platform/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace launcher::platform {

Result<Done> replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (std::rename(from.c_str(), to.c_str()) == 0) return Done{};
    return fail<Done>("cannot replace " + to.string() + ": " + std::strerror(errno));
}

Result<Done> remove_file(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::remove(path, error);
    if (error) return fail<Done>("cannot delete " + path.string() + ": " + error.message());
    return Done{};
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
