#include "core/endpoints.h"
#include "core/job_state.h"
#include "core/jobs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <thread>

namespace launcher {
namespace {

TEST(SharedRecord, HandlesShareOneValueAndTryLockSeesAHolder) {
    Shared<JobState> a;
    Shared<JobState> b = a;
    a.lock()->status = "x";
    EXPECT_EQ(b.snapshot().status, "x");
    {
        auto held = a.lock();
        std::thread other([&] { EXPECT_FALSE(b.try_lock().has_value()); });
        other.join();
    }
    EXPECT_TRUE(b.try_lock().has_value());
}

TEST(SpawnJob, RunsDetachedAndReportsThroughTheRecord) {
    Shared<JobState> job;
    std::mutex m;
    std::condition_variable cv;
    bool repainted = false;
    Repaint repaint = [&] {
        std::lock_guard<std::mutex> l(m);
        repainted = true;
        cv.notify_all();
    };
    spawn_job([job, repaint] {
        job.lock()->phase = JobPhase::failed("boom");
        request_repaint(repaint);
    });
    std::unique_lock<std::mutex> l(m);
    ASSERT_TRUE(cv.wait_for(l, std::chrono::seconds(10), [&] { return repainted; }));
    EXPECT_EQ(job.snapshot().phase, JobPhase::failed("boom"));
    EXPECT_NE(job.snapshot().phase, JobPhase::failed("other"));
    EXPECT_NE(JobPhase::failed(""), JobPhase::idle());
}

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
