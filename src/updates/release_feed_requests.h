#pragma once
// The release-feed request to the download host. The job owns the HttpClient and passes it in.
#include "core/endpoints.h"
#include "platform/http.h"

#include <chrono>

namespace launcher {

// download host: "/latest.json", 10 s in all, the whole body.
platform::HttpRequest release_feed_request(const Endpoints& endpoints);
Result<platform::HttpResponse>
fetch_release_feed(platform::HttpClient& client, const Endpoints& endpoints,
                   std::chrono::milliseconds total_timeout = std::chrono::seconds(10));

} // namespace launcher
