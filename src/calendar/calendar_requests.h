#pragma once
// The calendar's requests to the project website: the calendar document and the banner art. Jobs
// own the HttpClient and pass it in.
#include "core/endpoints.h"
#include "platform/http.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace launcher {

// project website: "/calendar/calendar-data.json", 12 s in all, the whole body as text; a body
// beyond MAX_CALENDAR_DOCUMENT_BYTES is a failed request.
inline constexpr std::size_t MAX_CALENDAR_DOCUMENT_BYTES = 10u << 20;
Result<std::string> fetch_calendar_document(platform::HttpClient& client, const Endpoints& endpoints);

// project website: "/calendar/art/" + name + ".webp", 10 s in all; a body beyond
// MAX_BANNER_ART_BYTES is a failed request. An empty body means no image.
inline constexpr std::size_t MAX_BANNER_ART_BYTES = 16u << 20;
std::string banner_art_url(const Endpoints& endpoints, std::string_view art_name);
Result<std::string> fetch_banner_art(platform::HttpClient& client, const Endpoints& endpoints,
                                     std::string_view art_name);

} // namespace launcher
