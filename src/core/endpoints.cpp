/*
 * Gathers the service addresses set at build time into one Endpoints value and offers the small
 * string helpers that take URLs apart and put them together. The helpers work on text alone and do
 * not check that a URL is valid.
 */
#include "core/endpoints.h"

#include "endpoints_config.h"

namespace launcher {

Endpoints build_endpoints() {
    Endpoints e;
    e.download_base = ORVEL_DOWNLOAD_BASE;
    e.website_base = ORVEL_WEBSITE_BASE;
    e.cloud_saves_url = ORVEL_CLOUD_SAVES_URL;
    e.invite_url = ORVEL_INVITE_URL;
    return e;
}

std::string host_of_url(const std::string& url) {
    std::size_t start = url.find("://");
    // Text without a scheme is read from its first character, so a bare host name comes back
    // unchanged.
    start = start == std::string::npos ? 0 : start + 3;
    std::size_t end = url.find_first_of(":/?#", start);
    std::string host = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Strip user info if any ("user@host").
    if (auto at = host.rfind('@'); at != std::string::npos) host = host.substr(at + 1);
    return host;
}

std::string web_domain(const Endpoints& endpoints) {
    return host_of_url(endpoints.website_base);
}

std::string bridge_base_url(const Endpoints& endpoints) {
    return "http://" + endpoints.bridge_host + ":" + std::to_string(endpoints.bridge_port);
}

std::string join_url(const std::string& base, const std::string& path) {
    // Drops one slash only when both sides bring one: "a/" and "/b" give "a/b". None is ever
    // added, so "a" and "b" give "ab".
    if (!base.empty() && base.back() == '/' && !path.empty() && path.front() == '/') {
        return base + path.substr(1);
    }
    return base + path;
}

std::string percent_encode_path_segment(std::string_view text) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        // Where char is signed, bytes from 0x80 up would be negative and the shift below would
        // index outside HEX.
        const auto c = static_cast<unsigned char>(ch);
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out.push_back(ch);
        } else {
            // Each byte is encoded by itself, so 0xE9 becomes "%E9" and a multi-byte UTF-8
            // character several such groups. A slash becomes "%2F", so pass single segments, not
            // whole paths.
            out.push_back('%');
            out.push_back(HEX[c >> 4]);
            out.push_back(HEX[c & 0xF]);
        }
    }
    return out;
}

} // namespace launcher
