#pragma once
// Work that worker threads hand to the GUI thread (e.g. a decoded image that must become a
// texture); the frame runs everything queued at its start.
#include "core/jobs.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace launcher {

class MainThreadQueue {
  public:
    explicit MainThreadQueue(Repaint repaint = {}) : repaint_(std::move(repaint)) {}

    // Any thread; the task runs on the GUI thread at the start of a coming frame.
    void post(std::function<void()> task) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            tasks_.push_back(std::move(task));
        }
        request_repaint(repaint_);
    }

    // GUI thread: runs what was queued so far, outside the lock, so a task may post again.
    void drain() {
        std::vector<std::function<void()>> ready;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ready.swap(tasks_);
        }
        for (auto& task : ready)
            task();
    }

  private:
    Repaint repaint_;
    std::mutex mutex_;
    std::vector<std::function<void()>> tasks_;
};

using SharedMainThreadQueue = std::shared_ptr<MainThreadQueue>;

} // namespace launcher
