/*
 * Runs each job on its own detached thread, which cannot be joined afterwards.
 */
#include "core/jobs.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

namespace launcher {

void spawn_job(std::function<void()> body) {
    try {
        // The catch covers only the thread's creation; an exception that escapes the body on the
        // new thread ends the process.
        std::thread(std::move(body)).detach();
    } catch (const std::system_error&) {
        std::fputs("failed to spawn thread\n", stderr);
        std::abort();
    }
}

} // namespace launcher
