/*
 * Sends a size query and two part downloads through one HTTP client to a fake web host, then
 * checks what the host received. Each expectation looks at the host's last request, so it has to
 * follow its own call before the next one goes out.
 */
#include "gamedata/game_data_requests.h"
#include "support/fake_host.h"

#include <gtest/gtest.h>

namespace launcher {
namespace {

constexpr const char* PART_1 = "/data/android/v1/ORVEL-MIXAL-game-data-v1.zip.001";
constexpr const char* PART_2 = "/data/android/v1/ORVEL-MIXAL-game-data-v1.zip.002";

// method + " " + raw path + " " + Range of the host's last request
std::string last_request(const testing::FakeWebHost& srv) {
    const testing::FakeRequest r = srv.last();
    return r.method + " " + r.target + " " + r.range;
}

TEST(GameDataRequests, PartRequestsUseTheirPathsAndRanges) {
    testing::FakeWebHost srv;
    for (const std::string path : {PART_1, PART_2})
        srv.reply(path, "body of " + path);
    const Endpoints endpoints = srv.endpoints();
    platform::HttpClient client(game_data_client_options());

    auto size = fetch_part_content_length(client, endpoints, "ORVEL-MIXAL-game-data-v1.zip.002");
    ASSERT_TRUE(size) << size.error();
    // The text ends in a space because last_request always adds one before the range, and this
    // request carried none.
    EXPECT_EQ(last_request(srv), "HEAD /data/android/v1/ORVEL-MIXAL-game-data-v1.zip.002 ");
    // The size comes back as text: 8 bytes of "body of " and 49 of path give "57".
    EXPECT_EQ(*size, std::to_string(("body of " + std::string(PART_2)).size()));

    platform::StreamHandlers h;
    h.on_chunk = [](std::span<const char>) { return platform::StreamAction::Continue; };
    // Offset 3 becomes the open range "bytes=3-", and the validator travels with its quotes.
    ASSERT_TRUE(stream_game_data_part(client, endpoints, "ORVEL-MIXAL-game-data-v1.zip.001",
                                      PartResume{3, "\"v1\""}, h));
    EXPECT_EQ(last_request(srv), "GET /data/android/v1/ORVEL-MIXAL-game-data-v1.zip.001 bytes=3-");
    EXPECT_EQ(srv.last().if_range, "\"v1\"");
    ASSERT_TRUE(
        stream_game_data_part(client, endpoints, "ORVEL-MIXAL-game-data-v1.zip.001", std::nullopt, h));
    EXPECT_EQ(last_request(srv), "GET /data/android/v1/ORVEL-MIXAL-game-data-v1.zip.001 ");
}

} // namespace
} // namespace launcher
