/*
 * Checks that one launcher holds an install root at a time and that a later start makes the first
 * one show itself. A claim keeps a lock file for its lifetime and leaves a port and token in it; a
 * later claim reads them and rings that doorbell over loopback. The first launcher's callback runs
 * on another thread, so the tests count calls in an atomic and poll it.
 */
#include "core/install_paths.h"
#include "core/single_instance.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <thread>

#ifdef __linux__
#include <sys/mount.h>
#endif

namespace launcher {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

// Waits up to 5 seconds for the counter to reach the given value, and returns true at once if it
// already has.
bool wait_until(const std::atomic<int>& value, int at_least) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (value.load() < at_least) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

TEST(SingleInstance, LaterStartsStepAsideAndRaiseTheFirst) {
    TempDir root;
    std::atomic<int> raised{0};
    {
        // The inner scope ends this claim before the next one is made, while the counter outside
        // outlives the callback that uses it.
        InstanceClaim first(root.path(), [&] { ++raised; });
        ASSERT_FALSE(first.another_launcher_runs());
        for (int start = 1; start <= 2; ++start) {
            InstanceClaim later(root.path(),
                                [] { ADD_FAILURE() << "a later start was asked to show itself"; });
            EXPECT_TRUE(later.another_launcher_runs());
            // The counter keeps growing, so the first later start must bring it to 1 and the
            // second to 2.
            EXPECT_TRUE(wait_until(raised, start)) << "start " << start;
        }
    }
    // The first has ended (its lock went with it): the next start is the running launcher.
    InstanceClaim next(root.path(), [] {});
    EXPECT_FALSE(next.another_launcher_runs());
}

TEST(SingleInstance, AStrangeLockFileOnlyDelaysTheLaterStart) {
    TempDir root;
    InstanceClaim first(root.path(), [] {});
    ASSERT_FALSE(first.another_launcher_runs());
    // Rewritten by something else: a port that answers nothing, or no doorbell at all.
    for (const char* text : {"1 0123456789abcdef0123456789abcdef\n", "not a doorbell", ""}) {
        // The lock is still held by the first claim; only the text a later start would use to ring
        // is spoiled.
        testing::write_file(instance_lock_path(root.path()), text);
        const auto t0 = std::chrono::steady_clock::now();
        InstanceClaim later(
            root.path(), [] {}, 300ms);
        EXPECT_TRUE(later.another_launcher_runs()) << text;
        // The later claim may wait 300 ms for an answer. The 3 s bound leaves room for a slow
        // machine and still catches a hang.
        EXPECT_LT(std::chrono::steady_clock::now() - t0, 3s) << text;
    }
}

#ifdef __linux__
// A root on a read-only file system takes no lock file; a second launcher must still step aside.
TEST(SingleInstance, AReadOnlyRootIsStillHeldByOneLauncher) {
    TempDir base;
    const std::filesystem::path root = base / "read-only root";
    std::filesystem::create_directories(root);
    // Mounting usually needs extra privileges, so a refusal skips the test and does not fail it.
    if (::mount("tmpfs", root.c_str(), "tmpfs", MS_RDONLY, "size=1m") != 0)
        GTEST_SKIP() << "cannot mount a read-only tmpfs here (errno " << errno << ")";
    std::atomic<int> raised{0};
    {
        InstanceClaim first(root, [&] { ++raised; });
        EXPECT_FALSE(first.another_launcher_runs());
        InstanceClaim later(root, [] { ADD_FAILURE() << "a later start was asked to show itself"; });
        EXPECT_TRUE(later.another_launcher_runs());
        EXPECT_TRUE(wait_until(raised, 1));
        // The claim belongs to a root, not to the machine, so the parent folder can be claimed at
        // the same time.
        InstanceClaim elsewhere(base.path(), [] {});
        EXPECT_FALSE(elsewhere.another_launcher_runs()) << "another root is another launcher's";
    }
    ::umount2(root.c_str(), MNT_DETACH);
}
#endif

TEST(SingleInstance, WrongTokenRingsNothing) {
    std::atomic<int> rang{0};
    auto bell = platform::LoopbackDoorbell::open("0123456789abcdef0123456789abcdef", [&] { ++rang; });
    ASSERT_TRUE(bell);
    // A true result means the ring was delivered, not that the token was accepted; the counter
    // shows that.
    EXPECT_TRUE(platform::ring_doorbell(bell->port(), "ffffffffffffffffffffffffffffffff", 500ms));
    EXPECT_TRUE(platform::ring_doorbell(bell->port(), "0123", 500ms)); // short, then hung up
    EXPECT_TRUE(platform::ring_doorbell(bell->port(), "0123456789abcdef0123456789abcdef", 500ms));
    EXPECT_TRUE(wait_until(rang, 1));
    // The matching ring has been counted by now. The pause gives a wrongly accepted one time to
    // show up before the exact count is checked.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(rang.load(), 1);
}

} // namespace
} // namespace launcher
