#pragma once
// The proxy the user set for the system (Windows: WinHTTP's per-user settings, the ones the
// Internet Options dialog writes), for the HTTP client to use as browsers do.
#include <optional>
#include <string>
#include <string_view>

namespace launcher::platform {

struct ProxySetting {
    std::string proxy;    // "host:port", for the client's proxy option
    std::string no_proxy; // comma-separated hosts that go direct (loopback always among them)
};

// The system's proxy for a request of this scheme; nothing when none is set (then the client's own
// defaults hold). POSIX: always nothing (the usual environment variables serve there). Automatic
// configuration (a PAC script, WPAD) is not followed.
std::optional<ProxySetting> system_proxy(bool https);

// Windows' proxy list ("host:port", or "http=h1:p1;https=h2:p2", separated by ';' or blanks): the
// proxy for that scheme, else the one given for every scheme; nothing when neither is there.
std::optional<std::string> proxy_for_scheme(std::string_view list, bool https);

// Windows' bypass list ("*.corp;<local>;10.*", separated by ';' or blanks) as a no-proxy list,
// with the loopback addresses always in it (the bridge server must never go through a proxy).
std::string no_proxy_list(std::string_view bypass);

} // namespace launcher::platform
