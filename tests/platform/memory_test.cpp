// Job threads hand freed memory back as they end, often several at once and before anything else
// of the process has asked the system allocator for its own heap.
#include "platform/memory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace launcher::platform {
namespace {

TEST(ReturnFreedMemory, ManyThreadsAtOnceFromTheFirstCall) {
    std::atomic<int> waiting{8};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            waiting.fetch_sub(1);
            while (waiting.load() > 0) {
            }
            for (int round = 0; round < 50; ++round) {
                std::vector<char> freed(std::size_t{1} << 16, 'x');
                freed.clear();
                freed.shrink_to_fit();
                return_freed_memory();
            }
        });
    for (auto& t : threads)
        t.join();
    // The failure is a crash, or a sanitizer's report.
}

} // namespace
} // namespace launcher::platform
