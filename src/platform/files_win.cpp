#include "platform/files.h"

#include "platform/long_path_win.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace launcher::platform {

namespace {

// How long a held file is waited for, and the longest single pause.
constexpr std::chrono::milliseconds HELD_FILE_PATIENCE{3000};
constexpr std::chrono::milliseconds LONGEST_PAUSE{250};

// The codes a file held open by another program gives: scanners, indexers and sync clients open
// new files for a moment, and a rename or delete in that moment fails with one of these.
bool held_code(DWORD code) {
    return code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION;
}

std::string system_text(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = n && buffer ? std::wstring(buffer, n) : std::wstring();
    if (buffer) LocalFree(buffer);
    while (!text.empty() &&
           (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' || text.back() == L'.'))
        text.pop_back();
    return text.empty() ? "error " + std::to_string(code) : path_to_utf8(std::filesystem::path(text));
}

struct Patience {
    DWORD code = 0;    // the system's error code of the last failure, or 0
    bool held = false; // it failed because the file stayed held for the whole wait
};

// Runs `attempt` (true on success) until it succeeds, fails for another reason than a held file, or
// the patience is used up.
template <typename Attempt> Patience with_patience(const std::filesystem::path& path, Attempt attempt) {
    const auto deadline = std::chrono::steady_clock::now() + HELD_FILE_PATIENCE;
    std::chrono::milliseconds pause{5};
    for (;;) {
        if (attempt()) return {};
        const DWORD code = GetLastError();
        if (!held_code(code)) return {code, false};
        // A read-only file, or a folder where the file belongs, is refused with the same code, and
        // waiting does not change it.
        const DWORD attributes = GetFileAttributesW(long_path(path).c_str());
        if (code == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY))) {
            return {code, false};
        }
        if (std::chrono::steady_clock::now() + pause > deadline) return {code, true};
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, LONGEST_PAUSE);
    }
}

std::string failure_text(const Patience& patience) {
    std::string text = system_text(patience.code);
    if (patience.held) text += " — " + std::string(FILE_HOLDER) + " holds it";
    return text;
}

} // namespace

Result<Done> replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    // The target being held stops the rename as much as the new file being held.
    const Patience patience = with_patience(to, [&] {
        return MoveFileExW(long_path(from).c_str(), long_path(to).c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    });
    if (patience.code == 0) {
        note_disk_step(DiskStep::Renamed, to);
        return Done{};
    }
    return fail<Done>("cannot replace " + path_to_utf8(to) + ": " + failure_text(patience));
}

bool create_folders(const std::filesystem::path& folder) {
    const DWORD attributes = GetFileAttributesW(long_path(folder).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const std::filesystem::path parent = folder.parent_path();
    if (!parent.empty() && parent != folder && !create_folders(parent)) return false;
    return CreateDirectoryW(long_path(folder).c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

Result<Done> remove_file(const std::filesystem::path& path) {
    const Patience patience = with_patience(path, [&] {
        if (DeleteFileW(long_path(path).c_str())) return true;
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return true;
        SetLastError(error);
        return false;
    });
    if (patience.code == 0) return Done{};
    return fail<Done>("cannot delete " + path_to_utf8(path) + ": " + failure_text(patience));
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
    HANDLE h = CreateFileW(long_path(file).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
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
