/*
 * Splits Windows' proxy and bypass lists into entries and picks or rewrites them for the HTTP
 * client. Both public functions go through the same splitter, whose views point into the caller's
 * text, so what they return is copied into strings of its own.
 */
#include "platform/system_proxy.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace launcher::platform {

namespace {

std::vector<std::string_view> entries(std::string_view list) {
    std::vector<std::string_view> out;
    std::size_t at = 0;
    while (at < list.size()) {
        // The last entry has no separator after it, so npos is cut back to the list's size. In
        // "a;;b" the empty stretch is dropped.
        const std::size_t end = std::min(list.find_first_of("; \t\r\n", at), list.size());
        if (end > at) out.push_back(list.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

std::optional<std::string> proxy_for_scheme(std::string_view list, bool https) {
    std::optional<std::string> any, scheme;
    const std::string wanted = https ? "https" : "http";
    for (std::string_view entry : entries(list)) {
        const std::size_t eq = entry.find('=');
        if (eq == std::string_view::npos) {
            // The first entry without a scheme is kept as the fallback. With "p:1;https=q:2",
            // https gets "q:2" and http gets "p:1".
            if (!any) any = std::string(entry);
        } else if (lower(entry.substr(0, eq)) == wanted && eq + 1 < entry.size()) {
            scheme = std::string(entry.substr(eq + 1));
        }
    }
    return scheme ? scheme : any;
}

std::string no_proxy_list(std::string_view bypass) {
    std::string out = "localhost,127.0.0.1,::1";
    for (std::string_view entry : entries(bypass)) {
        if (lower(entry) == "<local>") continue; // plain host names; loopback is in already
        // "*.corp.example" is written ".corp.example" for the client; other wildcards it cannot take.
        if (entry.starts_with("*.")) entry.remove_prefix(1);
        // An entry such as "10.*" ends here.
        if (entry.find('*') != std::string_view::npos) continue;
        out += ',';
        out += entry;
    }
    return out;
}

} // namespace launcher::platform
