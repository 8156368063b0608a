/*
 * Checks that a slot runs one job at a time, lets the job change a shared record and ask for a
 * repaint, and passes on a stop request; the last test checks the arithmetic of nested progress
 * ranges. A job body captures slot.task() and reaches the record through its publish(), while the
 * test thread reads copies with snapshot(). Bodies run beside the test thread, so the tests wait
 * for running() to turn false before they look at the results.
 */
#include "core/task.h"
#include "support/game_data_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>

namespace launcher {
namespace {

struct Record {
    std::string text;
    int runs = 0;
};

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
