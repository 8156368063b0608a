#include "platform/process.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace launcher::platform {

struct ChildProcess::Exit {
    std::mutex mutex;
    std::condition_variable ended;
    std::optional<int> code;
};

ChildProcess ChildProcess::watched(std::function<int()> wait_for_exit) {
    auto exit = std::make_shared<Exit>();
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
    exit_->ended.wait_for(lock, limit, [this] { return exit_->code.has_value(); });
    return exit_->code;
}

} // namespace launcher::platform
