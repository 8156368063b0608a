#pragma once
// Task slots: a shared record, the repaint that shows its changes, and at most one job at a time.
// Every job writes its record through a Task handle; every starter goes through TaskSlot::try_start,
// so no job keeps a running flag of its own.
#include "core/jobs.h"
#include "core/shared.h"

#include <atomic>
#include <functional>
#include <memory>
#include <utility>

namespace launcher {

// The share of a progress bar a job's step fills: a step's fraction f shows as start + length × f.
struct ProgressSpan {
    float start = 0.0f;
    float length = 1.0f;

    float at(float fraction) const { return start + length * fraction; }
    // The part [start, start + length] of this span, both given as fractions of it.
    ProgressSpan within(ProgressSpan inner) const { return {at(inner.start), length * inner.length}; }
};

// What a running job holds: its record, the repaint, its stop flag (may be empty: it cannot be
// stopped) and the span of the progress bar its caller gave it.
template <class Record> struct Task {
    Shared<Record> record;
    Repaint repaint;
    StopFlag stop;
    ProgressSpan span;

    bool stop_requested() const { return stop && stop->load(); }

    // Runs `change` on the record under its lock, then asks for a repaint.
    template <class Change> void publish(Change&& change) const {
        {
            auto state = record.lock();
            std::forward<Change>(change)(*state);
        }
        request_repaint(repaint);
    }

    // The same task filling only `inner` of this task's span.
    Task within(ProgressSpan inner) const { return {record, repaint, stop, span.within(inner)}; }
};

// Runs one job at a time over a record (several slots may share one record).
template <class Record> class TaskSlot {
  public:
    TaskSlot() : TaskSlot(Shared<Record>{}, {}) {}
    // A stoppable slot hands its jobs a stop flag, cleared at every start.
    TaskSlot(Shared<Record> record, Repaint repaint, bool stoppable = false)
        : task_{std::move(record), std::move(repaint), stoppable ? make_stop_flag() : StopFlag{}, {}} {}

    const Shared<Record>& record() const { return task_.record; }
    Record snapshot() const { return task_.record.snapshot(); }
    // The handle a job of this slot writes through.
    const Task<Record>& task() const { return task_; }

    // A job started by this slot has not returned yet.
    bool running() const { return running_->load(); }

    void request_stop() const {
        if (task_.stop) task_.stop->store(true);
    }

    template <class Change> void publish(Change&& change) const {
        task_.publish(std::forward<Change>(change));
    }

    // Starts `body` on a job thread unless this slot's job is still running; true when it started.
    // The slot counts as running until the body has returned. Its end asks for no frame of its own:
    // the body's last publish did, and the loop's own tick draws the slot idle right after.
    bool try_start(std::function<void()> body) {
        return try_start([](Record&) {}, std::move(body), false);
    }

    // As above, with `first` published on the record before the body can write it.
    template <class Change> bool try_start(Change&& first, std::function<void()> body) {
        return try_start(std::forward<Change>(first), std::move(body), true);
    }

  private:
    template <class Change> bool try_start(Change&& first, std::function<void()> body, bool publish_first) {
        bool idle = false;
        if (!running_->compare_exchange_strong(idle, true)) return false;
        if (task_.stop) task_.stop->store(false);
        if (publish_first) task_.publish(std::forward<Change>(first));
        spawn_job([running = running_, body = std::move(body)] {
            struct Finish {
                const std::shared_ptr<std::atomic<bool>>& running;
                ~Finish() { running->store(false); }
            } finish{running};
            body();
        });
        return true;
    }

    Task<Record> task_;
    std::shared_ptr<std::atomic<bool>> running_ = std::make_shared<std::atomic<bool>>(false);
};

} // namespace launcher
