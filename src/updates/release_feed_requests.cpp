/*
 * Keeps the request's description apart from its sending, so the address is built in one place and
 * callers vary only the time limit.
 */
#include "updates/release_feed_requests.h"

namespace launcher {

using namespace std::chrono_literals;
using platform::HttpRequest;

HttpRequest release_feed_request(const Endpoints& endpoints) {
    HttpRequest r;
    r.url = join_url(endpoints.download_base, "/latest.json");
    r.total_timeout = 10s;
    return r;
}

Result<platform::HttpResponse> fetch_release_feed(platform::HttpClient& client, const Endpoints& endpoints,
                                                  std::chrono::milliseconds total_timeout) {
    HttpRequest r = release_feed_request(endpoints);
    // Overrides the builder's 10 s: a caller passing 3 s gets 3 s.
    r.total_timeout = total_timeout;
    return client.get(r);
}

} // namespace launcher
