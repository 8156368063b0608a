/*
 * Tracks a started child through one record shared by the copies of a ChildProcess and a detached
 * waiter thread. The waiter blocks in the function it was given, stores the exit code under the
 * record's mutex and wakes callers blocked in wait(), while running() only looks whether a code is
 * there yet. The rest turns process starts, failures and exits into log lines.
 */
#include "platform/process.h"

#include "platform/files.h"
#include "platform/log.h"
#include "platform/process_log.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace launcher::platform {

struct ChildProcess::Exit {
    std::mutex mutex;
    std::condition_variable ended;
    // Empty means still running, so a failed wait must store -1 too.
    std::optional<int> code;
};

ChildProcess ChildProcess::watched(std::function<int()> wait_for_exit) {
    auto exit = std::make_shared<Exit>();
    // Capturing the pointer by value keeps the record alive for the waiter after the last
    // ChildProcess is gone.
    auto record = [exit](int code) {
        {
            std::lock_guard lock(exit->mutex);
            exit->code = code;
        }
        exit->ended.notify_all();
    };
    try {
        std::thread([wait_for_exit = std::move(wait_for_exit), record] { record(wait_for_exit()); }).detach();
    } catch (const std::system_error&) {
        // Without a waiter nobody learns when the child ends: it counts as ended rather than as
        // running for ever (a POSIX child then stays in the process table until the launcher exits).
        record(-1);
    }
    return ChildProcess(std::move(exit));
}

bool ChildProcess::running() const {
    if (!exit_) return false;
    std::lock_guard lock(exit_->mutex);
    return !exit_->code;
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds limit) const {
    if (!exit_) return std::nullopt;
    std::unique_lock lock(exit_->mutex);
    // The predicate returns at once for a code recorded earlier and ignores spurious wake-ups.
    exit_->ended.wait_for(lock, limit, [this] { return exit_->code.has_value(); });
    return exit_->code;
}

void log_process_start(const ProcessSpec& command, const std::string* failure) {
    if (!log_is_open()) return;
    if (failure) {
        log_warn("process: {}", *failure);
        return;
    }
    std::string args;
    for (const auto& a : command.args)
        args += " \"" + a + "\"";
    std::string env;
    for (const auto& v : command.added_env)
        env += " " + v.name + "=" + v.value;
    log_info("process: started {}{}{}{}", path_to_utf8(command.program), args,
             env.empty() ? "" : "; environment:", env);
}

void log_process_exit(const ProcessSpec& command, int code) {
    log_info("process: {} ended with status {}", path_to_utf8(command.program), code);
}

} // namespace launcher::platform
