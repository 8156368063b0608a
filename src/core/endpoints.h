#pragma once
// Where the launcher's outside services live. The build's values come from CMake cache variables;
// jobs receive an Endpoints value so tests can point them at local servers.
#include <cstdint>
#include <string>
#include <string_view>

namespace launcher {

struct Endpoints {
    std::string download_base;   // scheme and host of the download host (parts, release feed)
    std::string website_base;    // the project website (calendar, banner art, download page)
    std::string cloud_saves_url; // the cloud-saves page
    std::string invite_url;      // the community invite link
    std::string bridge_host = "127.0.0.1";
    std::uint16_t bridge_port = 28080;
};

// The values this build was configured with.
Endpoints build_endpoints();

// Host name of a URL ("https://a.example:8443/x" → "a.example"); the URL itself when it has none.
std::string host_of_url(const std::string& url);

// "the project's web domain": the website's host name.
std::string web_domain(const Endpoints& endpoints);

// "http://127.0.0.1:28080".
std::string bridge_base_url(const Endpoints& endpoints);

// Joins a base URL and a path that starts with "/" without doubling the slash.
std::string join_url(const std::string& base, const std::string& path);

// Percent-encodes everything but RFC 3986's unreserved characters, so the text stays one path
// segment ("a b/c" → "a%20b%2Fc").
std::string percent_encode_path_segment(std::string_view text);

} // namespace launcher
