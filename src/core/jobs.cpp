#include "core/jobs.h"

#include "platform/memory.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>

namespace launcher {

namespace {

std::mutex g_hold_mutex;
std::condition_variable g_let_go;
bool g_held = false;

void wait_while_held() {
    std::unique_lock lock(g_hold_mutex);
    g_let_go.wait(lock, [] { return !g_held; });
}

void start_thread(std::function<void()> body) {
    try {
        std::thread(std::move(body)).detach();
    } catch (const std::system_error&) {
        std::fputs("failed to spawn thread\n", stderr);
        std::abort();
    }
}

} // namespace

void spawn_job(std::function<void()> body) {
    start_thread([body = std::move(body)]() mutable {
        wait_while_held();
        body();
        body = nullptr;
        // What the job freed (its buffers, its thread's arena) goes back to the system now,
        // not whenever the allocator next trims.
        platform::return_freed_memory();
    });
}

void spawn_start_up_work(std::function<void()> body) {
    start_thread(std::move(body));
}

void hold_jobs() {
    std::lock_guard lock(g_hold_mutex);
    g_held = true;
}

void let_jobs_go() {
    {
        std::lock_guard lock(g_hold_mutex);
        g_held = false;
    }
    g_let_go.notify_all();
}

} // namespace launcher
