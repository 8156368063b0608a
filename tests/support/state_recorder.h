#pragma once
// Every state a job published to its shared record, as its repaint requests saw it. Works for any
// Shared<T>; jobs may publish from their own threads while the test waits.
#include "core/jobs.h"
#include "core/shared.h"
#include "core/task.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace launcher::testing {

template <class T> class StateRecorder {
    struct Log {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<T> seen;
    };

  public:
    Shared<T> record;
    std::function<void(const T&)> on_publish; // runs on the publishing thread, e.g. to pause a job

    StateRecorder() = default;
    explicit StateRecorder(Shared<T> shared) : record(std::move(shared)) {}

    // The callback to hand to a job; each call copies the record as it is now.
    Repaint repaint() {
        return [this, log = log_] {
            T now = record.snapshot();
            if (on_publish) on_publish(now);
            {
                std::lock_guard lock(log->mutex);
                log->seen.push_back(std::move(now));
            }
            log->changed.notify_all();
        };
    }

    // A job's handle on this record, repainting through this recorder.
    Task<T> task() { return {record, repaint(), {}, {}}; }

    std::vector<T> seen() const {
        std::lock_guard lock(log_->mutex);
        return log_->seen;
    }
    std::size_t count() const {
        std::lock_guard lock(log_->mutex);
        return log_->seen.size();
    }

    // Waits until a published state satisfies `pred`; false when `limit` passed first.
    bool wait_for(const std::function<bool(const T&)>& pred,
                  std::chrono::milliseconds limit = std::chrono::seconds(20)) const {
        std::unique_lock lock(log_->mutex);
        return log_->changed.wait_for(lock, limit, [&] {
            for (const T& s : log_->seen)
                if (pred(s)) return true;
            return false;
        });
    }

  private:
    std::shared_ptr<Log> log_ = std::make_shared<Log>();
};

} // namespace launcher::testing
