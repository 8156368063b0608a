/*
 * Checks the release feed request against a local web host: a GET of /latest.json whose body comes
 * back unchanged.
 */
#include "support/fake_host.h"
#include "updates/release_feed_requests.h"

#include <gtest/gtest.h>

namespace launcher {
namespace {

TEST(ReleaseFeedRequests, FeedIsLatestJsonWithinTenSeconds) {
    testing::FakeWebHost srv;
    srv.reply("/latest.json", "{}");
    const Endpoints endpoints = srv.endpoints();
    platform::HttpClient client;

    auto reply = fetch_release_feed(client, endpoints);
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(reply->body, "{}");
    EXPECT_EQ(srv.last().method + " " + srv.last().target, "GET /latest.json");
    // Read from the built request, so the test need not wait ten seconds.
    EXPECT_EQ(release_feed_request(endpoints).total_timeout, std::chrono::seconds(10));
}

} // namespace
} // namespace launcher
