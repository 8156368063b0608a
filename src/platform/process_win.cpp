#include "platform/process.h"
#include "platform/process_log.h"

#include "platform/files.h"

#include <fmt/format.h>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <memory>

namespace launcher::platform {

namespace {

std::wstring widen(std::string_view s) {
    if (s.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
    return out;
}

// Strict: unpaired surrogates make the text invalid.
std::optional<std::string> narrow(std::wstring_view s) {
    if (s.empty()) return std::string();
    const int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, s.data(), static_cast<int>(s.size()),
                                      nullptr, 0, nullptr, nullptr);
    if (n <= 0) return std::nullopt;
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, s.data(), static_cast<int>(s.size()), out.data(), n,
                        nullptr, nullptr);
    return out;
}

std::string last_error_text() {
    const DWORD code = GetLastError();
    wchar_t* buffer = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text;
    if (n && buffer) {
        std::wstring_view w(buffer, n);
        while (!w.empty() && (w.back() == L'\r' || w.back() == L'\n' || w.back() == L' '))
            w.remove_suffix(1);
        text = narrow(w).value_or("");
        LocalFree(buffer);
    }
    return text.empty() ? fmt::format("error {}", code) : text;
}

// Characters after which an argument is quoted. Besides blanks and quotes (the C runtime's rule)
// this includes cmd's operators, so `cmd /C start "" URL` takes a URL with '&' as one argument.
bool needs_quotes(std::wstring_view arg) {
    return arg.empty() || arg.find_first_of(L" \t\n\v\"&|<>^()%!,;=") != std::wstring_view::npos;
}

// One argument as CommandLineToArgvW and the C runtime read it back: backslashes are literal
// except before a quote, where they are doubled, and the quote itself is escaped.
void append_quoted(std::wstring& line, std::wstring_view arg) {
    if (!needs_quotes(arg)) {
        line.append(arg);
        return;
    }
    line.push_back(L'"');
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            line.append(backslashes * 2 + 1, L'\\');
        } else {
            line.append(backslashes, L'\\');
        }
        backslashes = 0;
        line.push_back(c);
    }
    line.append(backslashes * 2, L'\\'); // before the closing quote
    line.push_back(L'"');
}

std::wstring upper(std::wstring_view s) {
    std::wstring out(s);
    for (auto& c : out)
        c = static_cast<wchar_t>(std::towupper(c));
    return out;
}

// The inherited environment less `removed`, with `added` laid over it, sorted the way Windows
// expects, as one block of NUL-terminated strings ending in an extra NUL.
std::wstring environment_block(const std::vector<EnvVar>& added, const std::vector<std::string>& removed) {
    struct Entry {
        std::wstring name, line;
    };
    std::vector<Entry> entries;
    std::vector<std::wstring> dropped_names; // replaced or removed
    for (const auto& a : added)
        dropped_names.push_back(upper(widen(a.name)));
    for (const auto& name : removed)
        dropped_names.push_back(upper(widen(name)));

    if (wchar_t* env = GetEnvironmentStringsW()) {
        for (const wchar_t* p = env; *p; p += wcslen(p) + 1) {
            std::wstring_view line(p);
            // Names like "=C:" start with '='; the separator is the first '=' after the first char.
            const std::size_t eq = line.find(L'=', 1);
            std::wstring name(line.substr(0, eq));
            if (std::find(dropped_names.begin(), dropped_names.end(), upper(name)) != dropped_names.end())
                continue;
            entries.push_back({std::move(name), std::wstring(line)});
        }
        FreeEnvironmentStringsW(env);
    }
    for (const auto& a : added)
        entries.push_back({widen(a.name), widen(a.name) + L"=" + widen(a.value)});
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& x, const Entry& y) { return upper(x.name) < upper(y.name); });

    std::wstring block;
    for (const auto& e : entries) {
        block.append(e.line);
        block.push_back(L'\0');
    }
    if (entries.empty()) block.push_back(L'\0');
    block.push_back(L'\0');
    return block;
}

// A bare program name is looked for in the system folders first, so a file of that name in the
// working folder is never picked up instead of cmd or explorer.
std::wstring resolve_program(const std::filesystem::path& program) {
    std::wstring name = program.wstring();
    if (program.has_parent_path()) return name;
    if (!program.has_extension()) name += L".exe";
    wchar_t dir[MAX_PATH];
    for (int which = 0; which < 2; ++which) {
        const UINT n = which == 0 ? GetSystemDirectoryW(dir, MAX_PATH) : GetWindowsDirectoryW(dir, MAX_PATH);
        if (n == 0 || n >= MAX_PATH) continue;
        std::wstring candidate = std::wstring(dir, n) + L"\\" + name;
        if (GetFileAttributesW(candidate.c_str()) != INVALID_FILE_ATTRIBUTES) return candidate;
    }
    return {}; // let CreateProcessW search
}

Result<PROCESS_INFORMATION> spawn(const ProcessSpec& command) {
    const std::wstring application = resolve_program(command.program);
    std::wstring line;
    append_quoted(line, application.empty() ? command.program.wstring() : application);
    for (const auto& arg : command.args) {
        line.push_back(L' ');
        append_quoted(line, widen(arg));
    }
    std::wstring env = environment_block(command.added_env, command.removed_env);
    const std::wstring dir = command.working_dir ? command.working_dir->wstring() : std::wstring();

    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    DWORD flags = CREATE_UNICODE_ENVIRONMENT;
    if (command.no_window) flags |= CREATE_NO_WINDOW;
    const BOOL ok =
        CreateProcessW(application.empty() ? nullptr : application.c_str(), line.data(), nullptr, nullptr,
                       FALSE, flags, env.data(), dir.empty() ? nullptr : dir.c_str(), &startup, &info);
    if (!ok) {
        return fail<PROCESS_INFORMATION>(
            fmt::format("could not start {}: {}", path_to_utf8(command.program), last_error_text()));
    }
    return info;
}

} // namespace

Result<ChildProcess> start_process(const ProcessSpec& command) {
    auto info = spawn(command);
    log_process_start(command, info ? nullptr : &info.error());
    if (!info) return fail<ChildProcess>(info.error());
    CloseHandle(info->hThread);
    // The handle closes with the waiter, or at once when no waiter could be started.
    std::shared_ptr<void> process(info->hProcess, CloseHandle);
    return ChildProcess::watched([process] {
        WaitForSingleObject(process.get(), INFINITE);
        DWORD code = 0;
        return GetExitCodeProcess(process.get(), &code) ? static_cast<int>(code) : -1;
    });
}

Result<int> run_process_and_wait(const ProcessSpec& command) {
    auto info = spawn(command);
    log_process_start(command, info ? nullptr : &info.error());
    if (!info) return fail<int>(info.error());
    CloseHandle(info->hThread);
    DWORD code = 0;
    const bool waited = WaitForSingleObject(info->hProcess, INFINITE) == WAIT_OBJECT_0 &&
                        GetExitCodeProcess(info->hProcess, &code);
    CloseHandle(info->hProcess);
    if (!waited) return fail<int>(fmt::format("could not wait for {}", path_to_utf8(command.program)));
    log_process_exit(command, static_cast<int>(code));
    return static_cast<int>(code);
}

std::optional<std::string> environment_variable(std::string_view name) {
    const std::wstring wname = widen(name);
    const DWORD n = GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
    if (n == 0) return std::nullopt;
    std::wstring value(n, L'\0');
    const DWORD got = GetEnvironmentVariableW(wname.c_str(), value.data(), n);
    if (got == 0 || got >= n) return std::nullopt;
    value.resize(got);
    return narrow(value);
}

namespace {

// The ANSI code page of the system's locale, which children read their command lines through. Not
// GetACP(): the launcher's own manifest makes its own code page UTF-8.
UINT children_code_page() {
    UINT page = 0;
    if (GetLocaleInfoW(LOCALE_SYSTEM_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
                       reinterpret_cast<LPWSTR>(&page), sizeof page / sizeof(wchar_t)) == 0 ||
        page == 0) {
        return GetACP();
    }
    return page;
}

// True when the children's code page holds every character of `text`: no character replaced by the
// default one and none swapped for a look-alike ("best fit", such as "u" for "ü").
bool ansi_holds(std::wstring_view text) {
    const UINT page = children_code_page();
    if (text.empty() || page == CP_UTF8) return true; // that code page holds everything
    BOOL used_default = FALSE;
    const int n = WideCharToMultiByte(page, WC_NO_BEST_FIT_CHARS, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0, nullptr, &used_default);
    return n > 0 && !used_default;
}

std::optional<std::wstring> short_form(const std::wstring& path) {
    const DWORD n = GetShortPathNameW(path.c_str(), nullptr, 0);
    if (n == 0) return std::nullopt;
    std::wstring out(n, L'\0');
    const DWORD written = GetShortPathNameW(path.c_str(), out.data(), n);
    if (written == 0 || written >= n) return std::nullopt;
    out.resize(written);
    return out;
}

} // namespace

std::optional<std::string> narrow_safe_path(const std::filesystem::path& path) {
    const std::wstring& text = path.native();
    if (ansi_holds(text)) return narrow(text);
    // The nearest part of the path that exists has a short form; what does not exist yet (a log
    // file the child will write) must then be held as it is.
    std::filesystem::path existing = path;
    std::filesystem::path rest;
    std::error_code error;
    while (!existing.empty() && !std::filesystem::exists(existing, error)) {
        if (existing == existing.parent_path()) return std::nullopt;
        rest = rest.empty() ? existing.filename() : existing.filename() / rest;
        existing = existing.parent_path();
    }
    if (existing.empty()) return std::nullopt;
    const auto shortened = short_form(existing.native());
    if (!shortened) return std::nullopt;
    std::filesystem::path result(*shortened);
    if (!rest.empty()) result /= rest;
    if (!ansi_holds(result.native())) return std::nullopt;
    return narrow(result.native());
}

char path_list_separator() {
    return ';';
}

std::string executable_file_name(std::string_view stem) {
    return std::string(stem) + ".exe";
}

std::string java_launcher_file_name() {
    return "javaw.exe";
}

ProcessSpec web_page_command(const std::string& url) {
    ProcessSpec command;
    command.program = "cmd";
    command.args = {"/C", "start", "", url};
    command.no_window = true;
    return command;
}

ProcessSpec folder_command(const std::filesystem::path& folder) {
    ProcessSpec command;
    command.program = "explorer";
    command.args = {path_to_utf8(folder)};
    return command;
}

bool opener_exit_code_tells_failure() {
    return false;
}

} // namespace launcher::platform
