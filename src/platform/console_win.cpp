/*
 * Reads the process's own wide command line into UTF-8 strings, and shows text through the first
 * way that works: the standard output handle, then the parent process's console, then a message
 * box.
 */
#include "platform/console.h"

#include "platform/files.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <shellapi.h>

namespace launcher::platform {

std::vector<std::string> program_arguments(int, char**) {
    std::vector<std::string> arguments;
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) {
        return arguments;
    }
    for (int i = 1; i < count; ++i) {
        arguments.push_back(path_to_utf8(std::filesystem::path(wide[i])));
    }
    // CommandLineToArgvW returns the pointers and the strings in one block, so a single LocalFree
    // releases both.
    LocalFree(wide);
    return arguments;
}

namespace {

bool write_all(HANDLE handle, const std::string& text) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD written = 0;
    // A short write counts as a failure, so the caller goes on to its next way of showing the
    // text.
    return WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) != 0 &&
           written == text.size();
}

} // namespace

void show_console_text(const std::string& text) {
    // Redirected to a file or a pipe (or, under Wine, the terminal): the handle is already there.
    if (write_all(GetStdHandle(STD_OUTPUT_HANDLE), text)) {
        return;
    }
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        // Opened by name, as attaching need not leave a usable standard output handle.
        HANDLE console = CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, 0, nullptr);
        const bool shown = write_all(console, text);
        if (console != INVALID_HANDLE_VALUE) {
            CloseHandle(console);
        }
        if (shown) {
            return;
        }
    }
    const std::wstring wide = path_from_utf8(text).native();
    MessageBoxW(nullptr, wide.c_str(), L"ORVEL:MIXAL launcher", MB_OK | MB_ICONINFORMATION);
}

} // namespace launcher::platform
