#include "platform/files.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace launcher::platform {

bool replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}

// POSIX paths are bytes already; names that are not UTF-8 are replaced where text is written out.
std::string path_to_utf8(const std::filesystem::path& path) {
    return path.native();
}

Creation probe_file_creation(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        ::unlink(file.c_str());
        return Creation::Possible;
    }
    switch (errno) {
    case EROFS:
    case EACCES:
    case EPERM:
        return Creation::ReadOnly;
    case ENAMETOOLONG:
        return Creation::NameTooLong;
    default:
        return Creation::Refused;
    }
}

std::optional<std::filesystem::path> executable_path() {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || p.empty()) return std::nullopt;
    return p;
}

} // namespace launcher::platform
