#include "core/jobs.h"

#include "platform/memory.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

namespace launcher {

void spawn_job(std::function<void()> body) {
    try {
        std::thread([body = std::move(body)]() mutable {
            body();
            body = nullptr;
            // What the job freed (its buffers, its thread's arena) goes back to the system now,
            // not whenever the allocator next trims.
            platform::return_freed_memory();
        }).detach();
    } catch (const std::system_error&) {
        std::fputs("failed to spawn thread\n", stderr);
        std::abort();
    }
}

} // namespace launcher
