/*
 * Fetches the calendar document and banner art from a local fake web server and compares the exact
 * request target that arrives, then checks URL building and percent-encoding alone, with no
 * server.
 */
#include "calendar/calendar_requests.h"
#include "support/fake_host.h"

#include <gtest/gtest.h>

namespace launcher {
namespace {

TEST(CalendarRequests, DocumentAndArtUseTheirPaths) {
    testing::FakeWebHost srv;
    Endpoints endpoints = srv.endpoints();
    endpoints.website_base = srv.base_url() + "/"; // a trailing slash is not doubled
    // Replies are registered under the decoded path, while the target compared below is the raw,
    // percent-encoded one.
    for (const std::string path : {"/calendar/calendar-data.json", "/calendar/art/Scout #3 (Ré)?x.webp"})
        srv.reply(path, "body of " + path);
    platform::HttpClient client;

    auto doc = fetch_calendar_document(client, endpoints);
    ASSERT_TRUE(doc) << doc.error();
    EXPECT_EQ(*doc, "body of /calendar/calendar-data.json");
    EXPECT_EQ(srv.last().target, "/calendar/calendar-data.json");

    auto art = fetch_banner_art(client, endpoints, "Scout #3 (Ré)?x");
    ASSERT_TRUE(art) << art.error();
    EXPECT_EQ(srv.last().target, "/calendar/art/Scout%20%233%20%28R%C3%A9%29%3Fx.webp");

    auto missing = fetch_banner_art(client, endpoints, "missing");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), srv.base_url() + "/calendar/art/missing.webp: status code 404");
}

TEST(CalendarRequests, ArtUrlAndPathSegments) {
    // A slash inside a segment becomes %2F, so a name cannot add a path level; dots, tilde,
    // underscore and hyphen pass unchanged.
    EXPECT_EQ(percent_encode_path_segment("a b/c..d~_-"), "a%20b%2Fc..d~_-");
    EXPECT_EQ(percent_encode_path_segment("%"), "%25");
    Endpoints e;
    e.website_base = "https://site.example";
    EXPECT_EQ(banner_art_url(e, "hero_01"), "https://site.example/calendar/art/hero_01.webp");
}

} // namespace
} // namespace launcher
