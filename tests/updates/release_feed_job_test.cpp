/*
 * Runs the release feed check against a local web host and looks at what it leaves behind: a
 * stored release or an error text, and the number of repaints asked for. A test scripts the reply
 * for /latest.json first, then starts the check with that host's endpoints. The result is read
 * from a snapshot of the shared state straight after the call, with no waiting, so the check must
 * be finished when it returns. Whether a release is an update is not part of that state; the tests
 * derive it with update_version.
 */
#include "updates/release_feed.h"

#include "updates/apk_card_model.h"

#include "support/fake_host.h"
#include "support/local_server.h"

#include "core/config.h"

#include <gtest/gtest.h>

#include <mutex>

namespace launcher {
namespace {

// The shared web host, answering /latest.json as scripted.
struct FeedHost {
    testing::FakeWebHost host;

    void reply(int status, std::string body) { host.reply("/latest.json", std::move(body), status); }
    Endpoints endpoints() const { return host.endpoints(); }
};

struct FeedRun {
    Shared<ReleaseFeedState> job;
    int repaints = 0;

    // The check runs to its end in here, so the reply must be scripted before a run is built. The
    // task works on the same shared state as job, which is how state() sees the result.
    explicit FeedRun(const Endpoints& endpoints) {
        check_release_feed(Task<ReleaseFeedState>{job, [this] { ++repaints; }, {}, {}}, endpoints);
    }
    ReleaseFeedState state() const { return job.snapshot(); }
};

TEST(CheckReleaseFeed, StoresTheReleaseAndTheWindowDerivesTheUpdate) {
    struct Case {
        const char* body;
        std::optional<std::string> update; // against the default installed version 1.9.62
    };
    // Only the version text decides: 1.9.61 is offered over 1.9.62 although it is lower, while
    // versionCode 99999 with an unchanged text offers nothing. The later rows add unknown keys and
    // use the array form.
    const Case cases[] = {
        {R"({"android":{"version":"1.9.62","versionCode":99999,"notes":"a"}})", std::nullopt},
        {R"({"android":{"version":"1.9.63","versionCode":1963,"notes":"a"}})", "1.9.63"},
        {R"({"android":{"version":"1.9.61","versionCode":1961,"notes":"a"}})", "1.9.61"},
        {R"({"channel":"stable","android":{"version":"1.9.63","versionCode":1,"abi":"arm64"},"ios":null})",
         "1.9.63"},
        {R"([["1.9.63",1963,"a\nb",null]])", "1.9.63"},
    };
    FeedHost feed;
    // One host serves all rows; the reply is replaced before each run.
    for (const Case& c : cases) {
        feed.reply(200, c.body);
        FeedRun run(feed.endpoints());
        const ReleaseFeedState state = run.state();
        ASSERT_TRUE(state.latest_release) << c.body << ": " << state.release_error.value_or("");
        EXPECT_FALSE(state.release_error) << c.body;
        EXPECT_EQ(update_version(state.latest_release, LauncherConfig{}.installed_version), c.update)
            << c.body;
        // The counter belongs to this run, so one check must ask for exactly one repaint.
        EXPECT_EQ(run.repaints, 1);
    }
}

TEST(CheckReleaseFeed, ABadDocumentIsAJsonErrorNamingTheField) {
    FeedHost feed;
    // The status is 200 and only versionCode is left out, so the error can come from reading the
    // document alone.
    feed.reply(200, R"({"android":{"version":"1.9.63","notes":"a"}})");
    FeedRun run(feed.endpoints());
    const ReleaseFeedState state = run.state();
    EXPECT_FALSE(state.latest_release);
    ASSERT_TRUE(state.release_error);
    EXPECT_TRUE(state.release_error->starts_with("JSON error: ")) << *state.release_error;
    EXPECT_NE(state.release_error->find("versionCode"), std::string::npos) << *state.release_error;
    EXPECT_EQ(run.repaints, 1);
}

TEST(CheckReleaseFeed, AFailedRequestIsOffline) {
    FeedHost feed;
    // The body would be a good release, so this also shows that a 404 is refused whatever it
    // carries.
    feed.reply(404, R"({"android":{"version":"1.9.63","versionCode":1}})");
    const FeedRun not_found(feed.endpoints());
    ASSERT_TRUE(not_found.state().release_error);
    EXPECT_EQ(*not_found.state().release_error,
              "Offline: " + feed.host.base_url() + "/latest.json: status code 404");
    EXPECT_FALSE(not_found.state().latest_release);

    Endpoints refused;
    {
        testing::LocalHttpServer gone;
        gone.start();
        refused.download_base = gone.base_url();
    } // the port is closed again: connections are refused
    const FeedRun offline(refused);
    ASSERT_TRUE(offline.state().release_error);
    EXPECT_TRUE(offline.state().release_error->starts_with("Offline: ")) << *offline.state().release_error;
    // The prefix alone is not enough: some reason must follow it, but its wording is left open
    // here.
    EXPECT_GT(offline.state().release_error->size(), std::string("Offline: ").size());
    EXPECT_FALSE(offline.state().latest_release);
    EXPECT_EQ(offline.repaints, 1);
}

TEST(CheckReleaseFeed, AStalledHostIsOfflineAfterTheTimeLimit) {
    testing::FakeWebHost host;
    testing::FakeReply stalled;
    stalled.body = R"({"android":{"version":"1.9.63","versionCode":1}})";
    stalled.stall = true;
    host.reply("/latest.json", stalled);
    Shared<ReleaseFeedState> job;
    check_release_feed(Task<ReleaseFeedState>{job, {}, {}, {}}, host.endpoints(),
                       ReleaseFeedOptions{std::chrono::milliseconds(200)});
    // Must come after the check has returned. Let go earlier, the reply could arrive within the
    // 200 ms and the test would no longer show a timeout.
    host.release_stalled();
    const ReleaseFeedState state = job.snapshot();
    ASSERT_TRUE(state.release_error);
    EXPECT_TRUE(state.release_error->starts_with("Offline: ")) << *state.release_error;
    EXPECT_FALSE(state.latest_release);
}

} // namespace
} // namespace launcher
