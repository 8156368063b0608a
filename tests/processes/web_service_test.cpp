/*
 * Sends the launcher's typed web requests to a local fake host and checks what arrived there. The
 * fixture registers its replies before each test, and each body names its own path, so a body
 * shows which path was served. last() sums up the newest request in one string, so a check has to
 * follow its call before another request takes that place. The closing test builds addresses
 * without a host.
 */
#include "processes/web_service.h"
#include "support/fake_host.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace launcher {
namespace {

// One shared web host plays download host and website; its log shows paths and Range headers.
class FakeWebService : public ::testing::Test {
  protected:
    testing::FakeWebHost srv;
    Endpoints endpoints = srv.endpoints();

    void SetUp() override {
        // The slash at the end must not double up: the paths expected below still have a single
        // one.
        endpoints.website_base = srv.base_url() + "/";
        for (const std::string path : {"/data/android/v1/ORVEL-MIXAL-game-data-v1.zip.001",
                                       "/data/android/v1/ORVEL-MIXAL-game-data-v1.zip.002", "/latest.json",
                                       "/calendar/calendar-data.json", "/calendar/art/Scout #3 (Ré)?x.webp"})
            srv.reply(path, "body of " + path);
    }
    // method + " " + raw path + " " + Range of the last request
    std::string last() const {
        const testing::FakeRequest r = srv.last();
        return r.method + " " + r.target + " " + r.range;
    }
};

TEST_F(FakeWebService, TypedRequestsUseTheirPathsAndRanges) {
    platform::HttpClient client(game_data_client_options());
    auto size = fetch_part_content_length(client, endpoints, "ORVEL-MIXAL-game-data-v1.zip.002");
    ASSERT_TRUE(size) << size.error();
    // The string ends in a space because no Range was sent, which leaves the last field empty.
    EXPECT_EQ(last(), "HEAD /data/android/v1/ORVEL-MIXAL-game-data-v1.zip.002 ");
    EXPECT_EQ(*size, std::to_string(
                         std::string("body of /data/android/v1/ORVEL-MIXAL-game-data-v1.zip.002").size()));

    platform::StreamHandlers h;
    h.on_chunk = [](std::span<const char>) { return platform::StreamAction::Continue; };
    // Resuming at offset 3 asks for everything from byte 3 on. The quoted tag goes out as
    // If-Range, so a host whose file has changed answers with the whole file instead of a
    // mismatched rest.
    ASSERT_TRUE(stream_game_data_part(client, endpoints, "ORVEL-MIXAL-game-data-v1.zip.001",
                                      PartResume{3, "\"v1\""}, h));
    EXPECT_EQ(last(), "GET /data/android/v1/ORVEL-MIXAL-game-data-v1.zip.001 bytes=3-");
    EXPECT_EQ(srv.last().if_range, "\"v1\"");
    ASSERT_TRUE(
        stream_game_data_part(client, endpoints, "ORVEL-MIXAL-game-data-v1.zip.001", std::nullopt, h));
    EXPECT_EQ(last(), "GET /data/android/v1/ORVEL-MIXAL-game-data-v1.zip.001 ");

    ASSERT_TRUE(fetch_release_feed(client, endpoints));
    EXPECT_EQ(last(), "GET /latest.json ");
    EXPECT_EQ(release_feed_request(endpoints).total_timeout, std::chrono::seconds(10));

    auto doc = fetch_calendar_document(client, endpoints);
    ASSERT_TRUE(doc) << doc.error();
    EXPECT_EQ(*doc, "body of /calendar/calendar-data.json");
    EXPECT_EQ(last(), "GET /calendar/calendar-data.json ");

    auto art = fetch_banner_art(client, endpoints, "Scout #3 (Ré)?x");
    ASSERT_TRUE(art) << art.error();
    // An unencoded # or ? would end the path early. The é is two bytes in UTF-8 and becomes
    // %C3%A9, while the host finds the reply under the decoded name.
    EXPECT_EQ(last(), "GET /calendar/art/Scout%20%233%20%28R%C3%A9%29%3Fx.webp ");

    auto missing = fetch_banner_art(client, endpoints, "missing");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), srv.base_url() + "/calendar/art/missing.webp: status code 404");
}

TEST(WebService, PathSegmentsAndLinks) {
    // The slash is encoded, so a name stays one segment and can't add a folder level; dots, tilde,
    // underscore and hyphen pass unchanged.
    EXPECT_EQ(percent_encode_path_segment("a b/c..d~_-"), "a%20b%2Fc..d~_-");
    EXPECT_EQ(percent_encode_path_segment("%"), "%25");
    Endpoints e;
    e.website_base = "https://site.example";
    EXPECT_EQ(banner_art_url(e, "hero_01"), "https://site.example/calendar/art/hero_01.webp");
    EXPECT_EQ(download_page_link(e), "https://site.example/download/");
}

} // namespace
} // namespace launcher
