#include "platform/files.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string>
#include <vector>

namespace launcher::platform {

bool replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0)
        return false;
    note_disk_step(DiskStep::Renamed, to);
    return true;
}

// NTFS journals a folder's names; MOVEFILE_WRITE_THROUGH returns once the rename is on the disk.
Result<Done> sync_folder(const std::filesystem::path&) {
    return Done{};
}

// Flushing a whole volume needs administrator rights on Windows: files are flushed one by one.
bool file_system_sync_available() {
    return false;
}

Result<Done> sync_file_system(const std::filesystem::path&) {
    return fail<Done>("no file system flush on this system");
}

// A file name may hold a lone surrogate, which the standard conversion rejects with an exception;
// the system's converter puts U+FFFD in its place instead.
std::string path_to_utf8(const std::filesystem::path& path) {
    const std::wstring& wide = path.native();
    if (wide.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                      nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr,
                        nullptr);
    return out;
}

Creation probe_file_creation(const std::filesystem::path& file) {
    HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return Creation::Possible;
    }
    switch (GetLastError()) {
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
        return Creation::ReadOnly;
    case ERROR_FILENAME_EXCED_RANGE:
        return Creation::NameTooLong;
    default:
        return Creation::Refused;
    }
}

std::optional<std::filesystem::path> executable_path() {
    std::vector<wchar_t> buf(MAX_PATH);
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return std::nullopt;
        if (n < buf.size()) return std::filesystem::path(std::wstring(buf.data(), n));
        if (buf.size() >= 32768) return std::nullopt;
        buf.resize(buf.size() * 2);
    }
}

} // namespace launcher::platform
