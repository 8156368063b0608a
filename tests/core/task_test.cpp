#include "core/task.h"
#include "support/game_data_fixture.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>

namespace launcher {
namespace {

struct Record {
    std::string text;
    int runs = 0;
    std::string failure;
    bool paused = false; // holds the slot beyond its job, as a paused download does
};

void record_failed(Record& r, std::string text) {
    r.failure = std::move(text);
}

// A job that holds its slot until the test lets it go.
struct Gate {
    std::promise<void> open;
    // A shared_future can be copied, and so can a lambda that captures it; the first test hands
    // the same body to try_start several times.
    std::shared_future<void> opened = open.get_future().share();
};

TEST(TaskSlot, ASecondStartWhileOneRunsDoesNothing) {
    std::atomic<int> repaints{0};
    TaskSlot<Record> slot(Shared<Record>{}, [&] { ++repaints; });
    Gate gate;
    auto body = [task = slot.task(), wait = gate.opened] {
        wait.wait();
        task.publish([](Record& r) { ++r.runs; });
    };
    ASSERT_TRUE(slot.try_start(body));
    EXPECT_TRUE(slot.running());
    EXPECT_FALSE(slot.try_start(body));
    EXPECT_FALSE(slot.try_start([](Record& r) { r.text = "refused"; }, body))
        << "a refused start publishes nothing";
    gate.open.set_value();
    ASSERT_TRUE(testing::eventually([&] { return !slot.running(); }));
    // One run although three starts were tried: the two refused ones did not run the body.
    EXPECT_EQ(slot.snapshot().runs, 1);
    EXPECT_EQ(slot.snapshot().text, "");
    EXPECT_EQ(repaints.load(), 1) << "the job's publish asks for a frame";

    // Ended: the slot takes the next job, and the first change is in the record before it runs.
    ASSERT_TRUE(slot.try_start([](Record& r) { r.text = "started"; },
                               [task = slot.task()] { task.publish([](Record& r) { r.text += ", ran"; }); }));
    ASSERT_TRUE(testing::eventually([&] { return !slot.running(); }));
    EXPECT_EQ(slot.snapshot().text, "started, ran");
}

TEST(TaskSlot, PublishReachesTheFrameCopyAndSlotsShareARecord) {
    Shared<Record> record;
    TaskSlot<Record> one(record, {});
    TaskSlot<Record> two(record, {});
    ASSERT_TRUE(one.try_start([task = one.task()] { task.publish([](Record& r) { r.text = "one"; }); }));
    ASSERT_TRUE(testing::eventually([&] { return !one.running(); }));
    EXPECT_EQ(two.snapshot().text, "one");
    EXPECT_FALSE(two.running()) << "each slot counts only its own job";
}

TEST(TaskSlot, TheStopFlagIsSeenAndClearedAtTheNextStart) {
    TaskSlot<Record> slot(Shared<Record>{}, {}, true);
    Gate gate;
    std::atomic<bool> saw_stop{false};
    // The gate keeps the job from reading the flag until request_stop() has been called; without
    // it the job could look too early.
    ASSERT_TRUE(slot.try_start([task = slot.task(), wait = gate.opened, &saw_stop] {
        wait.wait();
        saw_stop = task.stop_requested();
    }));
    slot.request_stop();
    gate.open.set_value();
    ASSERT_TRUE(testing::eventually([&] { return !slot.running(); }));
    EXPECT_TRUE(saw_stop.load());

    ASSERT_TRUE(slot.try_start([task = slot.task(), &saw_stop] { saw_stop = task.stop_requested(); }));
    ASSERT_TRUE(testing::eventually([&] { return !slot.running(); }));
    EXPECT_FALSE(saw_stop.load()) << "a new run starts unstopped";

    // Made without the third argument, a slot has no stop request to pass on: the call changes
    // nothing.
    TaskSlot<Record> unstoppable(Shared<Record>{}, {});
    unstoppable.request_stop();
    EXPECT_FALSE(unstoppable.task().stop_requested());
}

// Two slots of one group: while one holds (its job runs, or its record says it keeps something
// half-done) the other's starts are refused and name it; the group keeps the refusal for the window
// as long as the holder holds, and any start of a member drops it.
TEST(TaskGroup, MembersRefuseEachOtherAndNameTheHolder) {
    testing::LogCapture log;
    const SharedTaskGroup group = make_task_group();
    TaskSlot<Record> data(Shared<Record>{}, {});
    TaskSlot<Record> rebuild(Shared<Record>{}, {});
    data.join(group,
              {[](const Record& r) { return r.paused; },
               [](const Record& r) { return r.paused ? std::string("paused") : std::string("busy"); }});
    rebuild.join(group, {{}, [](const Record&) { return std::string("rebuilding"); }});
    TaskSlot<Record> alone(Shared<Record>{}, {}); // in no group: nothing else refuses it

    Gate gate;
    ASSERT_TRUE(data.try_start([wait = gate.opened] { wait.wait(); }));
    ASSERT_TRUE(alone.try_start([] {}));
    const StartOutcome refused = rebuild.try_start([](Record& r) { r.text = "refused"; }, [] {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.reason(), "busy");
    EXPECT_EQ(rebuild.snapshot().text, "") << "a refused start publishes nothing";
    EXPECT_EQ(group->standing_refusal(), "busy");
    EXPECT_EQ(data.try_start([] {}).reason(), "busy") << "its own running job refuses a second";
    gate.open.set_value();
    ASSERT_TRUE(testing::eventually([&] { return !data.running(); }));
    EXPECT_FALSE(group->standing_refusal()) << "the holder let go";

    // Kept half-done: another member's start and the slot's own fresh start are refused, its
    // resumption is not.
    data.publish([](Record& r) { r.paused = true; });
    EXPECT_EQ(rebuild.check_start()->reason(), "paused");
    EXPECT_EQ(data.try_start([] {}).reason(), "paused");
    EXPECT_EQ(group->standing_refusal(), "paused");
    Gate resumed;
    ASSERT_TRUE(
        data.try_resume([](Record& r) { r.paused = false; }, [wait = resumed.opened] { wait.wait(); }, {}));
    EXPECT_FALSE(group->standing_refusal()) << "a started member drops the last refusal";
    EXPECT_EQ(rebuild.try_start([] {}).reason(), "busy");
    EXPECT_FALSE(data.try_resume([](Record&) {}, [] {}, {})) << "a running job refuses even its resumption";
    resumed.open.set_value();
    ASSERT_TRUE(testing::eventually([&] { return !data.running(); }));

    // And the other way round.
    Gate rebuilding;
    ASSERT_TRUE(rebuild.try_start([wait = rebuilding.opened] { wait.wait(); }));
    EXPECT_EQ(data.try_resume([](Record&) {}, [] {}, {}).reason(), "rebuilding");
    rebuilding.open.set_value();
    ASSERT_TRUE(testing::eventually([&] { return !rebuild.running(); }));
    EXPECT_TRUE(data.try_resume([](Record&) {}, [] {}, {}));
    ASSERT_TRUE(testing::eventually([&] { return !data.running(); }));
    const std::string lines = log.text();
    EXPECT_NE(lines.find("start refused: paused"), std::string::npos) << lines;
    EXPECT_NE(lines.find("start refused: rebuilding"), std::string::npos) << lines;
}

// on_done is posted to the main-thread queue once the body has returned: when the queue runs it, on
// the thread that drains it, the body's last publish is in the record and the slot is idle.
TEST(TaskSlot, OnDoneRunsOnTheMainThreadAfterTheLastPublish) {
    auto queue = std::make_shared<MainThreadQueue>();
    TaskSlot<Record> slot(Shared<Record>{}, {}, false, queue);
    Gate gate;
    std::atomic<int> done_runs{0};
    std::thread::id done_on;
    Record seen;
    bool running_then = true;
    ASSERT_TRUE(slot.try_start([](Record&) {},
                               [task = slot.task(), wait = gate.opened] {
                                   task.publish([](Record& r) { r.text = "first"; });
                                   wait.wait();
                                   task.publish([](Record& r) { r.text = "last"; });
                               },
                               [&] {
                                   ++done_runs;
                                   done_on = std::this_thread::get_id();
                                   seen = slot.snapshot();
                                   running_then = slot.running();
                               }));
    queue->drain();
    EXPECT_EQ(done_runs.load(), 0) << "not before the body has returned";
    gate.open.set_value();
    ASSERT_TRUE(testing::eventually([&] {
        queue->drain();
        return done_runs.load() == 1;
    }));
    EXPECT_EQ(done_on, std::this_thread::get_id());
    EXPECT_EQ(seen.text, "last");
    EXPECT_FALSE(running_then);
}

// An exception that escapes a body ends that job Failed with its text and a log line; the slot takes
// the next job and on_done still runs.
TEST(TaskSlot, AnEscapedExceptionBecomesTheJobsFailure) {
    testing::LogCapture log;
    auto queue = std::make_shared<MainThreadQueue>();
    TaskSlot<Record> slot(Shared<Record>{}, {}, false, queue);
    struct Case {
        std::function<void()> body;
        std::string failure;
    };
    const Case cases[] = {
        {[] { throw std::runtime_error("filesystem error: cannot open x"); },
         "Unexpected error: filesystem error: cannot open x"},
        {[] { throw std::bad_alloc(); }, "Unexpected error: std::bad_alloc"},
        {[] { throw 42; }, "Unexpected error: unknown exception"},
    };
    for (const Case& c : cases) {
        bool done = false;
        ASSERT_TRUE(slot.try_start([](Record& r) { r.failure.clear(); }, c.body, [&] { done = true; }));
        ASSERT_TRUE(testing::eventually([&] {
            queue->drain();
            return done;
        }));
        EXPECT_EQ(slot.snapshot().failure, c.failure);
        EXPECT_FALSE(slot.running());
    }
    EXPECT_NE(log.text().find("job ended by an exception: Unexpected error: filesystem error: cannot open x"),
              std::string::npos);
}

TEST(ProgressSpan, NestedSpansMapIntoTheWholeBar) {
    const ProgressSpan whole;
    EXPECT_FLOAT_EQ(whole.at(0.5f), 0.5f);
    const ProgressSpan tail{0.68f, 0.32f};
    EXPECT_FLOAT_EQ(tail.at(0.0f), 0.68f);
    EXPECT_FLOAT_EQ(tail.at(1.0f), 1.0f);
    // The inner start is scaled and shifted, 0.68 + 0.5 * 0.32 = 0.84, and the inner length
    // becomes 0.5 * 0.32 = 0.16, so the end stays at 1.0.
    const ProgressSpan half_of_tail = tail.within({0.5f, 0.5f});
    EXPECT_FLOAT_EQ(half_of_tail.at(0.0f), 0.84f);
    EXPECT_FLOAT_EQ(half_of_tail.at(1.0f), 1.0f);
}

} // namespace
} // namespace launcher
