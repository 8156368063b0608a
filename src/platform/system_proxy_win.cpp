/*
 * Reads the current user's proxy settings through WinHTTP and passes the two lists to the shared
 * parsers for the answer.
 */
#include "platform/system_proxy.h"

#include "platform/files.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <winhttp.h>

namespace launcher::platform {

namespace {

// Converts a string that WinHTTP allocated and frees it; null gives an empty string.
std::string take(LPWSTR text) {
    if (!text) return {};
    std::string out = path_to_utf8(std::filesystem::path(text));
    GlobalFree(text);
    return out;
}

} // namespace

std::optional<ProxySetting> system_proxy(bool https) {
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
    if (!WinHttpGetIEProxyConfigForCurrentUser(&config)) return std::nullopt;
    // The strings are ours to free, so they are taken before the next return.
    const std::string list = take(config.lpszProxy);
    const std::string bypass = take(config.lpszProxyBypass);
    (void)take(config.lpszAutoConfigUrl);
    auto proxy = proxy_for_scheme(list, https);
    if (!proxy) return std::nullopt;
    return ProxySetting{*proxy, no_proxy_list(bypass)};
}

} // namespace launcher::platform
