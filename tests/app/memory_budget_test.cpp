#include "core/memory_budget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace launcher {
namespace {

TEST(MemoryBudget, SharesFitBesideEachOtherOrWait) {
    MemoryBudget budget(100);
    {
        auto a = budget.try_reserve(60);
        ASSERT_TRUE(a);
        EXPECT_FALSE(budget.try_reserve(41)) << "60 + 41 is over the limit";
        auto b = budget.try_reserve(40);
        ASSERT_TRUE(b);
        EXPECT_EQ(budget.held(), 100u);
        EXPECT_FALSE(budget.try_reserve(1));
    }
    EXPECT_EQ(budget.held(), 0u) << "every share is given back";

    // A share larger than the whole budget runs alone rather than never.
    auto huge = budget.try_reserve(500);
    ASSERT_TRUE(huge);
    EXPECT_FALSE(budget.try_reserve(1));
}

TEST(MemoryBudget, AWaitingShareStartsOnceTheOthersAreGivenBack) {
    MemoryBudget budget(100);
    std::optional<MemoryBudget::Reservation> first = budget.try_reserve(80);
    ASSERT_TRUE(first);
    std::atomic<bool> got{false};
    std::thread waiter([&] {
        auto second = budget.reserve(50);
        got = true;
    });
    first.reset();
    waiter.join(); // returns only once the second share was granted
    EXPECT_TRUE(got);
    EXPECT_EQ(budget.held(), 0u);
}

} // namespace
} // namespace launcher
