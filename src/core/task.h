#pragma once
// Task slots: a shared record, the repaint that shows its changes, and at most one job at a time.
// Every job writes its record through a Task handle; every starter goes through TaskSlot::try_start,
// so no job keeps a running flag of its own. Slots whose jobs must never run together share a
// TaskGroup, and a refused start names the slot in the way.
#include "core/jobs.h"
#include "core/main_thread_queue.h"
#include "core/shared.h"

#include <atomic>
#include <concepts>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace launcher {

// The share of a progress bar a job's step fills: a step's fraction f shows as start + length × f.
struct ProgressSpan {
    float start = 0.0f;
    float length = 1.0f;

    float at(float fraction) const { return start + length * fraction; }
    // The part [start, start + length] of this span, both given as fractions of it.
    ProgressSpan within(ProgressSpan inner) const { return {at(inner.start), length * inner.length}; }
};

// A record a slot's jobs write: it can carry a failure, so an exception that escapes a job body
// ends that job Failed with its text instead of ending the launcher.
struct StartRefusal;

template <class Record>
concept JobRecord = std::default_initializable<Record> && std::copy_constructible<Record> &&
    requires(Record& record, std::string text) {
    record_failed(record, std::move(text));
};

// The failure text of an exception that escaped a job body.
std::string escaped_exception_text(const char* what);
// Logs the escape; the text goes into the job's record as well.
void log_escaped_exception(const std::string& text);
// A line for a start its group refused, with the holder's reason.
void log_refused_start(const StartRefusal& refusal);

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

// A slot as the others of its group see it: whether it stands in their way now, and why.
class TaskHolder {
  public:
    virtual ~TaskHolder() = default;
    virtual bool holds() const = 0;
    virtual std::string reason() const = 0;
};

// Why a start was refused: the slot in the way (the starter's own, or another of its group). The
// window shows the reason for as long as that slot still holds.
struct StartRefusal {
    std::shared_ptr<const TaskHolder> holder;

    std::string reason() const { return holder->reason(); }
    bool stands() const { return holder->holds(); }
};

// What try_start did: started the job, or refused it.
class StartOutcome {
  public:
    StartOutcome() = default;
    explicit StartOutcome(StartRefusal refusal) : refusal_(std::move(refusal)) {}

    bool started() const { return !refusal_; }
    explicit operator bool() const { return started(); }
    const std::optional<StartRefusal>& refusal() const { return refusal_; }
    // The holder's reason; empty when it started or the holder gives none.
    std::string reason() const { return refusal_ ? refusal_->reason() : std::string(); }

  private:
    std::optional<StartRefusal> refusal_;
};

template <JobRecord Record> class TaskSlot;

// Slots whose jobs never run together (a rebuild and a game-data job both end in the game's files):
// a member's start is refused while another member holds. The group keeps the last refusal of a
// member's start for the window, for as long as its holder still stands in the way.
class TaskGroup {
  public:
    // The last refused start's reason while its holder still holds; any start of a member drops it.
    std::optional<std::string> standing_refusal() const {
        std::optional<StartRefusal> last;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            last = last_refusal_;
        }
        if (!last || !last->stands()) return std::nullopt;
        return last->reason();
    }

  private:
    template <JobRecord> friend class TaskSlot;
    mutable std::mutex mutex_;
    std::vector<std::weak_ptr<const TaskHolder>> members_;
    std::optional<StartRefusal> last_refusal_;
};

using SharedTaskGroup = std::shared_ptr<TaskGroup>;
inline SharedTaskGroup make_task_group() {
    return std::make_shared<TaskGroup>();
}

// Runs one job at a time over a record (several slots may share one record).
template <JobRecord Record> class TaskSlot {
  public:
    // How the slot stands in its group's way beyond a running job (a paused download), and the
    // reason the window gives for a start it refuses.
    struct HoldRule {
        std::function<bool(const Record&)> holds_while; // besides a running job; may be empty
        std::function<std::string(const Record&)> reason;
    };

    TaskSlot() : TaskSlot(Shared<Record>{}, {}) {}
    // A stoppable slot hands its jobs a stop flag, cleared at every start. `main_thread` runs the
    // starts' on_done; without one (tests that drive a slot alone) on_done runs on the job thread.
    TaskSlot(Shared<Record> record, Repaint repaint, bool stoppable = false,
             SharedMainThreadQueue main_thread = {})
        : task_{record, std::move(repaint), stoppable ? make_stop_flag() : StopFlag{}, {}},
          state_(std::make_shared<State>(std::move(record))), main_thread_(std::move(main_thread)) {}

    // Joins `group`: from now on a start of this slot is refused while another member holds, and
    // this slot holds (for the others) while its job runs or `rule.holds_while` says so.
    void join(SharedTaskGroup group, HoldRule rule) {
        state_->rule = std::move(rule);
        std::lock_guard<std::mutex> lock(group->mutex_);
        group->members_.push_back(state_);
        group_ = std::move(group);
    }

    const Shared<Record>& record() const { return task_.record; }
    Record snapshot() const { return task_.record.snapshot(); }
    // The handle a job of this slot writes through.
    const Task<Record>& task() const { return task_; }

    // A job started by this slot has not returned yet.
    bool running() const { return state_->running.load(); }
    // Running, or holding beyond its job (a paused download).
    bool holds() const { return state_->holds(); }

    void request_stop() const {
        if (task_.stop) task_.stop->store(true);
    }

    template <class Change> void publish(Change&& change) const {
        task_.publish(std::forward<Change>(change));
    }

    // Starts `body` on a job thread unless this slot's job is still running, this slot holds what
    // a new job would replace (a paused download), or another slot of its group holds. The slot
    // counts as running until the body has returned. `first` is published on the record before
    // the body can write it; `on_done` is posted to the main thread after the body's last publish.
    // An exception escaping the body fails the job with its text (and a log line).
    StartOutcome try_start(std::function<void()> body) {
        return start<false>([](Record&) {}, std::move(body), {}, false);
    }
    template <class Change> StartOutcome try_start(Change&& first, std::function<void()> body) {
        return start<true>(std::forward<Change>(first), std::move(body), {}, false);
    }
    template <class Change>
    StartOutcome try_start(Change&& first, std::function<void()> body, std::function<void()> on_done) {
        return start<true>(std::forward<Change>(first), std::move(body), std::move(on_done), false);
    }

    // The same for the job that carries on what this slot holds (a download resuming its parts):
    // only its own running job or another slot of the group refuses it.
    template <class Change>
    StartOutcome try_resume(Change&& first, std::function<void()> body, std::function<void()> on_done) {
        return start<true>(std::forward<Change>(first), std::move(body), std::move(on_done), true);
    }

    // What a start now would meet, without starting: for a start that asks the player something
    // first (a file dialog). A refusal is kept by the group as a refused start's is.
    std::optional<StartRefusal> check_start() {
        if (!group_) {
            if (running()) return StartRefusal{state_};
            return std::nullopt;
        }
        std::shared_ptr<const TaskHolder> holder;
        {
            std::lock_guard<std::mutex> lock(group_->mutex_);
            holder = in_the_way(false);
            if (!holder) return std::nullopt;
            group_->last_refusal_ = StartRefusal{holder};
        }
        StartRefusal refusal{std::move(holder)};
        log_refused_start(refusal);
        return refusal;
    }

  private:
    struct State : TaskHolder {
        explicit State(Shared<Record> r) : record(std::move(r)) {}
        Shared<Record> record;
        std::atomic<bool> running{false};
        HoldRule rule;

        bool holds_beyond_job() const { return rule.holds_while && rule.holds_while(*record.lock()); }
        bool holds() const override { return running.load() || holds_beyond_job(); }
        std::string reason() const override {
            return rule.reason ? rule.reason(*record.lock()) : std::string();
        }
    };

    // The slot that refuses a start now, if any; the group's lock is held.
    std::shared_ptr<const TaskHolder> in_the_way(bool resumes) const {
        if (state_->running.load() || (!resumes && state_->holds_beyond_job())) return state_;
        for (const auto& member : group_->members_) {
            auto other = member.lock();
            if (other && other != state_ && other->holds()) return other;
        }
        return nullptr;
    }

    template <bool publish_first, class Change>
    StartOutcome start(Change&& first, std::function<void()> body, std::function<void()> on_done,
                       bool resumes) {
        if (group_) {
            std::shared_ptr<const TaskHolder> holder;
            {
                std::lock_guard<std::mutex> lock(group_->mutex_);
                holder = in_the_way(resumes);
                if (holder) {
                    group_->last_refusal_ = StartRefusal{holder};
                } else {
                    // Under the group's lock, so no member starts between the check and this.
                    state_->running.store(true);
                    group_->last_refusal_.reset();
                }
            }
            if (holder) {
                StartRefusal refusal{std::move(holder)};
                log_refused_start(refusal);
                return StartOutcome(std::move(refusal));
            }
        } else {
            bool idle = false;
            if (!state_->running.compare_exchange_strong(idle, true))
                return StartOutcome(StartRefusal{state_});
        }
        if (task_.stop) task_.stop->store(false);
        if constexpr (publish_first) task_.publish(std::forward<Change>(first));
        spawn_job([state = state_, task = task_, queue = main_thread_, body = std::move(body),
                   on_done = std::move(on_done)] {
            run_guarded(task, body);
            state->running.store(false);
            if (!on_done) return;
            if (queue) {
                queue->post(on_done);
            } else {
                on_done();
            }
        });
        return StartOutcome();
    }

    static void run_guarded(const Task<Record>& task, const std::function<void()>& body) {
        std::string text;
        try {
            body();
            return;
        } catch (const std::exception& e) {
            text = escaped_exception_text(e.what());
        } catch (...) {
            text = escaped_exception_text(nullptr);
        }
        log_escaped_exception(text);
        try {
            task.publish([&](Record& r) { record_failed(r, std::move(text)); });
        } catch (...) {
            // Out of memory even for the failure: the record keeps what it had, the launcher runs on.
        }
    }

    Task<Record> task_;
    std::shared_ptr<State> state_;
    SharedMainThreadQueue main_thread_;
    SharedTaskGroup group_;
};

} // namespace launcher
