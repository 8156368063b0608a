#include "platform/crash_report.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <dbghelp.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <cwchar>

namespace launcher::platform {
namespace {

using MiniDumpWriteDumpFn = BOOL(WINAPI*)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE,
                                          PMINIDUMP_EXCEPTION_INFORMATION, PMINIDUMP_USER_STREAM_INFORMATION,
                                          PMINIDUMP_CALLBACK_INFORMATION);

// Prepared at installation: a crashing process loads and allocates as little as it can.
MiniDumpWriteDumpFn g_write_dump = nullptr;
wchar_t g_log_path[MAX_PATH * 4];
wchar_t g_dump_folder[MAX_PATH * 4];
wchar_t g_marker_path[MAX_PATH * 4];
LONG g_reported = 0; // the first fault reports; one in the reporter itself does not recurse

void copy_path(wchar_t (&to)[MAX_PATH * 4], const std::filesystem::path& from) {
    const std::wstring text = std::filesystem::path(from).make_preferred().native();
    const std::size_t n = text.size() < MAX_PATH * 4 ? text.size() : 0;
    wmemcpy(to, text.data(), n);
    to[n] = L'\0';
}

void append_text(const wchar_t* path, const char* text, DWORD size, DWORD disposition) {
    if (path[0] == L'\0') return;
    const DWORD access = disposition == OPEN_ALWAYS ? FILE_APPEND_DATA : GENERIC_WRITE;
    HANDLE file = CreateFileW(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, text, size, &written, nullptr);
    CloseHandle(file);
}

struct DumpJob {
    EXCEPTION_POINTERS* exception;
    DWORD thread_id;
    wchar_t dump_path[MAX_PATH * 4 + 64];
    BOOL written;
};

// Runs on a thread of its own: the faulting thread's stack may be all but used up.
DWORD WINAPI write_dump(void* parameter) {
    auto& job = *static_cast<DumpJob*>(parameter);
    HANDLE file =
        CreateFileW(job.dump_path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    MINIDUMP_EXCEPTION_INFORMATION info{};
    info.ThreadId = job.thread_id;
    info.ExceptionPointers = job.exception;
    info.ClientPointers = FALSE;
    job.written = g_write_dump(GetCurrentProcess(), GetCurrentProcessId(), file,
                               static_cast<MINIDUMP_TYPE>(MiniDumpNormal | MiniDumpWithThreadInfo),
                               job.exception ? &info : nullptr, nullptr, nullptr);
    CloseHandle(file);
    if (!job.written) DeleteFileW(job.dump_path);
    return 0;
}

void report(EXCEPTION_POINTERS* exception, const char* what) {
    if (InterlockedExchange(&g_reported, 1) != 0) return;
    SYSTEMTIME now;
    GetLocalTime(&now);
    DumpJob job{exception, GetCurrentThreadId(), {}, FALSE};
    if (g_write_dump && g_dump_folder[0] != L'\0') {
        // The folder and the one above it (build/): the dump folder is made only when it is needed.
        wchar_t parent[MAX_PATH * 4];
        wcscpy(parent, g_dump_folder);
        if (wchar_t* slash = wcsrchr(parent, L'\\')) {
            *slash = L'\0';
            CreateDirectoryW(parent, nullptr);
        }
        CreateDirectoryW(g_dump_folder, nullptr);
        swprintf(job.dump_path, sizeof job.dump_path / sizeof job.dump_path[0],
                 L"%ls\\orvel-launcher-%04u%02u%02u-%02u%02u%02u.dmp", g_dump_folder, now.wYear, now.wMonth,
                 now.wDay, now.wHour, now.wMinute, now.wSecond);
        HANDLE writer = CreateThread(nullptr, 256 * 1024, write_dump, &job, 0, nullptr);
        if (writer != nullptr) {
            WaitForSingleObject(writer, 60'000);
            CloseHandle(writer);
        }
    }

    // The dump's path in UTF-8 (a wide %ls would go through the C locale and fail on non-ASCII).
    char dump_utf8[MAX_PATH * 12] = "not written";
    if (job.written) {
        const int size =
            WideCharToMultiByte(CP_UTF8, 0, job.dump_path, -1, dump_utf8, sizeof dump_utf8, nullptr, nullptr);
        if (size <= 0) dump_utf8[0] = '\0';
    }
    const char* slash = std::strrchr(dump_utf8, '\\');
    const char* dump_name = !job.written ? "" : slash ? slash + 1 : dump_utf8;
    char line[MAX_PATH * 12 + 256];
    const DWORD code = exception ? exception->ExceptionRecord->ExceptionCode : 0;
    const void* address = exception ? exception->ExceptionRecord->ExceptionAddress : nullptr;
    int n = std::snprintf(line, sizeof line,
                          "%04u-%02u-%02u %02u:%02u:%02u.%03u E [%lu] crash: %s 0x%08lx at %p; report %s\r\n",
                          now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond,
                          now.wMilliseconds, GetCurrentThreadId(), what, code, address, dump_utf8);
    if (n > 0)
        append_text(g_log_path, line, static_cast<DWORD>(std::min<int>(n, sizeof line - 1)), OPEN_ALWAYS);
    n = std::snprintf(line, sizeof line, "%s 0x%08lx %s\r\n", what, code, dump_name);
    if (n > 0)
        append_text(g_marker_path, line, static_cast<DWORD>(std::min<int>(n, sizeof line - 1)),
                    CREATE_ALWAYS);
}

LONG WINAPI on_unhandled_exception(EXCEPTION_POINTERS* exception) {
    report(exception, "exception");
    return EXCEPTION_EXECUTE_HANDLER; // ends the process without the system's own dialog
}

// abort() and std::terminate do not raise an exception: the dump then shows the aborting thread.
void on_abort(int) {
    report(nullptr, "abort");
    TerminateProcess(GetCurrentProcess(), 3);
}

} // namespace

CrashReportKind crash_report_kind() {
    return CrashReportKind::Minidump;
}

void install_crash_reporter(const CrashReportPlaces& places) {
    copy_path(g_log_path, places.log_file);
    copy_path(g_dump_folder, places.dump_folder);
    copy_path(g_marker_path, places.marker);
    if (g_write_dump == nullptr) {
        // From the system's folder only: a dbghelp.dll beside the program is never the one taken.
        if (HMODULE dbghelp = LoadLibraryExW(L"dbghelp.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {
            g_write_dump = reinterpret_cast<MiniDumpWriteDumpFn>(
                reinterpret_cast<void*>(GetProcAddress(dbghelp, "MiniDumpWriteDump")));
        }
    }
    SetUnhandledExceptionFilter(on_unhandled_exception);
    // abort() raises SIGABRT first; the handler ends the process before any message of the runtime.
    std::signal(SIGABRT, on_abort);
}

} // namespace launcher::platform
