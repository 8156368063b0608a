/*
 * Exercises the background-job layer from its smallest piece up to the running app. State lives in
 * a record that several handles share under a lock; a detached job writes its result there and
 * then asks for a repaint, and the tests read it back through snapshots. Later cases cover holding
 * jobs back until they are let go, and game-data jobs refusing to overlap, counted by the requests
 * a local server receives. The last case checks the helpers that derive addresses from the
 * endpoints.
 */
#include "core/endpoints.h"
#include "core/game_data_state.h"
#include "core/jobs.h"
#include "support/game_data_fixture.h"
#include "support/gui_harness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <thread>

namespace launcher {
namespace {

TEST(SharedRecord, HandlesShareOneValueAndTryLockSeesAHolder) {
    Shared<GameDataState> a;
    Shared<GameDataState> b = a;
    a.lock()->status = "x";
    EXPECT_EQ(b.snapshot().status, "x");
    {
        auto held = a.lock();
        // The attempt comes from a second thread, so it meets a lock owned by another thread.
        // Joining inside the block keeps held alive for the whole attempt.
        std::thread other([&] { EXPECT_FALSE(b.try_lock().has_value()); });
        other.join();
    }
    EXPECT_TRUE(b.try_lock().has_value());
}

TEST(SpawnJob, RunsDetachedAndReportsThroughTheRecord) {
    Shared<GameDataState> job;
    std::mutex m;
    std::condition_variable cv;
    bool repainted = false;
    Repaint repaint = [&] {
        // Notifying with m held keeps the waiting test from returning and destroying cv before
        // notify_all is done.
        std::lock_guard<std::mutex> l(m);
        repainted = true;
        cv.notify_all();
    };
    // The job captures its own handle to the record, and it writes the phase before asking for the
    // repaint. Once the wait sees repainted, the snapshot therefore already holds the failure.
    spawn_job([job, repaint] {
        job.lock()->phase = GameDataPhase::failed("boom");
        request_repaint(repaint);
    });
    std::unique_lock<std::mutex> l(m);
    ASSERT_TRUE(cv.wait_for(l, std::chrono::seconds(10), [&] { return repainted; }));
    EXPECT_EQ(job.snapshot().phase, GameDataPhase::failed("boom"));
    EXPECT_NE(job.snapshot().phase, GameDataPhase::failed("other"));
    // An empty failure text still makes a failed phase, so the kind takes part in the comparison
    // as well as the text.
    EXPECT_NE(GameDataPhase::failed(""), GameDataPhase::idle());
}

std::size_t head_requests(const testing::FakePartServer& server) {
    std::size_t n = 0;
    for (const auto& r : server.requests())
        n += r.method == "HEAD";
    return n;
}

// While one game-data job runs a second one starts nothing; once it has ended the next one runs.
// Jobs spawned while held wait for the window's first frame; start-up work does not.
TEST(SpawnJob, HeldJobsRunOnlyOnceLetGo) {
    std::promise<void> job_ran, work_ran;
    std::future<void> job = job_ran.get_future(), work = work_ran.get_future();
    hold_jobs();
    spawn_job([&job_ran] { job_ran.set_value(); });
    spawn_start_up_work([&work_ran] { work_ran.set_value(); });
    EXPECT_EQ(work.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // This wait has to run out: the start-up work has already finished, yet the job is still held.
    // Letting jobs go afterwards is also needed because the job refers to a promise on this stack.
    EXPECT_EQ(job.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    let_jobs_go();
    EXPECT_EQ(job.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

TEST(GameDataJobs, OneAtATime) {
    testing::GameDataHost host;
    // The stalled part keeps the first repair running for as long as the test tries other starts.
    host.server.push_fault(host.part_path_on_host(0), testing::Fault{testing::FaultKind::Stall, 0, 1000, 0});
    std::atomic<bool> stalled{false};
    host.server.on_stall([&stalled] { stalled = true; });
    testing::GuiHarness gui;
    LauncherApp& app = gui.app();
    app.install().endpoints.download_base = host.server.base_url();
    // With a dialog answer ready, an import that was not refused would leave a title in
    // dialog_titles.
    gui.answer_dialogs_with({host.root.path() / "ORVEL-MIXAL-game-data-v1.zip"});

    app.perform(GameDataClick::Repair);
    ASSERT_TRUE(testing::eventually([&] { return stalled.load(); }));
    EXPECT_TRUE(app.feature<GameDataFeature>().jobs.running());
    app.perform(GameDataClick::Repair);
    app.perform(GameDataClick::Import);
    // Gives a wrongly started second repair time to send its requests. One repair sends three
    // HEADs, so an overlapping one would push the count past 3.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(head_requests(host.server), 3u) << "a second repair asked for the sizes";
    EXPECT_TRUE(gui.window_calls().dialog_titles.empty());

    host.server.release_stalls(); // the stalled reply breaks off; the repair fetches it again
    // Frames run meanwhile: the extraction waits for the window to record the install as gone.
    auto ended = [&] {
        gui.frame();
        return !app.feature<GameDataFeature>().jobs.running();
    };
    ASSERT_TRUE(testing::eventually(ended));
    EXPECT_EQ(app.feature<GameDataFeature>().jobs.snapshot().phase, GameDataPhase::ready());
    app.perform(GameDataClick::Repair);
    ASSERT_TRUE(testing::eventually(ended));
    // The second full repair adds its own three, 3 + 3 = 6, so fetching the stalled part again
    // cost no extra HEAD.
    EXPECT_EQ(head_requests(host.server), 6u);
    EXPECT_EQ(app.feature<GameDataFeature>().jobs.snapshot().phase, GameDataPhase::ready());
}

// The domain loses both scheme and port, the bridge stays on the loopback address even when the
// website is another host, and joining yields a single slash whether or not the base ends in one.
TEST(Endpoints, DomainAndBridge) {
    Endpoints e = build_endpoints();
    e.website_base = "http://127.0.0.1:8123";
    EXPECT_EQ(web_domain(e), "127.0.0.1");
    e.website_base = "https://orvel-port.example";
    EXPECT_EQ(web_domain(e), "orvel-port.example");
    EXPECT_EQ(bridge_base_url(e), "http://127.0.0.1:28080");
    EXPECT_EQ(join_url("http://h/", "/latest.json"), "http://h/latest.json");
    EXPECT_EQ(join_url("http://h", "/latest.json"), "http://h/latest.json");
}

} // namespace
} // namespace launcher
