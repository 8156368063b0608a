/*
 * Starts from plain "Windows" and refines it with the version, Wine's own version and the
 * processor, so a step that yields nothing only leaves the text shorter.
 */
#include "platform/system_info.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <fmt/format.h>

namespace launcher::platform {

std::string system_description() {
    // GetVersionEx answers what the manifest claims to support; the kernel's own call does not.
    using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
    using WineVersionFn = const char*(CDECL*)();
    // Borrowed: GetModuleHandleW adds no reference, so the handle must not be freed.
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    std::string text = "Windows";
    if (ntdll) {
        auto get_version = reinterpret_cast<RtlGetVersionFn>(
            reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
        OSVERSIONINFOW info{};
        // The call expects the structure's size filled in beforehand; 0 is its success status.
        info.dwOSVersionInfoSize = sizeof info;
        if (get_version && get_version(&info) == 0) {
            text = fmt::format("Windows {}.{} build {}", info.dwMajorVersion, info.dwMinorVersion,
                               info.dwBuildNumber);
        }
        // Wine says so, which matters to whoever reads the log.
        auto wine_version = reinterpret_cast<WineVersionFn>(
            reinterpret_cast<void*>(GetProcAddress(ntdll, "wine_get_version")));
        if (wine_version) text += fmt::format(" (Wine {})", wine_version());
    }
    // The native call gives a 32-bit build on 64-bit x86 Windows the system's architecture, not
    // x86; other architectures add nothing.
    SYSTEM_INFO system{};
    GetNativeSystemInfo(&system);
    if (system.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64)
        text += " x86_64";
    else if (system.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_ARM64)
        text += " arm64";
    return text;
}

} // namespace launcher::platform
