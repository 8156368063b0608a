/*
 * Works out how long to wait before asking a host again and how many connections may run. Callers
 * pass in the time and the random `unit`, and HostPace carries the state from call to call. A
 * start or an outage leaves the pace probing; pace_replied ends that, pace_tick brings connections
 * back, and pace_grow raises the target when pace_may_grow agrees. pace_fault lowers the target
 * and sets the wait during which connections_allowed gives 0.
 */
#include "gamedata/retry_policy.h"

#include <algorithm>
#include <cmath>

namespace launcher {

namespace {

double clamp_unit(double unit) {
    if (!(unit >= 0.0)) return 0.0; // NaN too
    return std::min(unit, 1.0);
}

} // namespace

// With the default 2000 and 60000 ms, n = 4 gives 32000; n = 5 doubles to 64000 and is cut to
// 60000. Doubling ends at the cap, so a large n adds no steps.
std::chrono::milliseconds backoff_ceiling(const Backoff& backoff, std::uint32_t n) {
    const auto base = std::max<std::int64_t>(0, backoff.base.count());
    const auto cap = std::max<std::int64_t>(0, backoff.cap.count());
    std::int64_t ceiling = base;
    for (std::uint32_t i = 0; i < n && ceiling > 0 && ceiling < cap; ++i)
        ceiling *= 2;
    return std::chrono::milliseconds(std::min(ceiling, cap));
}

std::chrono::milliseconds backoff_delay(const Backoff& backoff, std::uint32_t n, double unit) {
    unit = clamp_unit(unit);
    const auto ceiling = static_cast<double>(backoff_ceiling(backoff, n).count());
    return std::chrono::milliseconds(static_cast<std::int64_t>(std::llround(ceiling * unit)));
}

std::chrono::milliseconds come_back_spacing(double unit, std::chrono::milliseconds ceiling) {
    unit = clamp_unit(unit);
    const auto span = static_cast<double>((COME_BACK_MOST - COME_BACK_LEAST).count());
    const auto quarter = static_cast<double>(std::max<std::int64_t>(0, ceiling.count())) / 4;
    return std::max(COME_BACK_LEAST + std::chrono::milliseconds(std::llround(span * unit)),
                    std::chrono::milliseconds(std::llround(quarter * (1 + unit))));
}

HostPace start_pace(std::size_t first, std::size_t most, bool met_outage, SteadyTime now, double unit,
                    std::chrono::milliseconds ceiling) {
    HostPace pace;
    pace.outage_ceiling = ceiling;
    pace.cap = std::max<std::size_t>(1, most);
    pace.target = std::clamp<std::size_t>(first, 1, pace.cap);
    pace.back = met_outage ? 1 : pace.target;
    pace.after_outage = met_outage;
    if (met_outage) pace.wait_until = now + come_back_spacing(unit, ceiling);
    return pace;
}

std::chrono::milliseconds come_back_step(const HostPace& pace, double unit) {
    return come_back_spacing(unit, pace.outage_ceiling);
}

bool pace_waiting(const HostPace& pace, SteadyTime now) {
    return pace.wait_until && now < *pace.wait_until;
}

std::size_t connections_allowed(const HostPace& pace, SteadyTime now) {
    if (pace_waiting(pace, now)) return 0;
    // `back` can exceed `target` after a failure that was no outage, hence the smaller of the two.
    return pace.probing ? 1 : std::min(pace.target, pace.back);
}

void pace_replied(HostPace& pace, SteadyTime now, double unit) {
    if (!pace.probing) return;
    pace.probing = false;
    pace.next_at = now + come_back_step(pace, unit);
}

void pace_tick(HostPace& pace, SteadyTime now, double unit) {
    if (pace.probing || pace.back >= pace.target || !pace.next_at || now < *pace.next_at) return;
    ++pace.back;
    // Counted from now, so a late call brings back one connection, not all that would have fallen
    // due.
    pace.next_at = now + come_back_step(pace, unit);
}

bool pace_steady(const HostPace& pace, SteadyTime now) {
    return !pace.probing && !pace_waiting(pace, now) && pace.back >= pace.target;
}

bool pace_may_grow(const HostPace& pace, SteadyTime now) {
    if (!pace_steady(pace, now) || pace.target >= pace.cap) return false;
    return !pace.after_outage || !pace.next_at || now >= *pace.next_at;
}

std::size_t pace_grow(HostPace& pace, std::size_t step, SteadyTime now, double unit) {
    if (pace.after_outage) step = 1;
    // With target 4, cap 5 and step 4, only 1 is added.
    const std::size_t added = std::min(pace.cap, pace.target + step) - std::min(pace.cap, pace.target);
    pace.target += added;
    pace.back = pace.target;
    if (pace.after_outage) pace.next_at = now + come_back_step(pace, unit);
    return added;
}

void pace_settled(HostPace& pace) {
    pace.after_outage = false;
}

FaultWait pace_fault(HostPace& pace, const HostFault& fault, SteadyTime now, double unit) {
    // Connections lost together are one outage: counted and waited for once, also when their
    // failures come in later (a time-out after a refusal).
    if (pace_waiting(pace, now)) return {};
    if (fault.asked_at && pace.counted_at && *fault.asked_at < *pace.counted_at && !pace.new_bytes) return {};
    pace.counted_at = now;
    // New bytes start a new row of failures at 1, so `attempts - 1` below begins the backoff at
    // its base again.
    pace.attempts = pace.new_bytes ? 1 : pace.attempts + 1;
    pace.new_bytes = false;
    const std::size_t before = pace.target;
    // From 8, a busy host leaves 4 and a cap of at most 5, any other failure 7; neither goes below
    // 1.
    pace.target = fault.busy ? std::max<std::size_t>(1, before / 2) : std::max<std::size_t>(1, before - 1);
    if (fault.busy) pace.cap = std::max<std::size_t>(1, std::min(pace.cap, before / 2 + 1));
    if (fault.busy || !fault.others_delivering) {
        pace.probing = true;
        pace.back = 1;
        pace.after_outage = true;
        // Without a due time pace_tick does nothing until pace_replied sets one.
        pace.next_at.reset();
    }
    FaultWait wait{true, {}};
    if (fault.retry_after) {
        wait.delay =
            std::chrono::seconds(std::min<std::uint64_t>(*fault.retry_after, RETRY_AFTER_CAP.count()));
        // The wait itself may last 600 s, but the come-back spacing is reckoned from no more than
        // the backoff cap.
        pace.outage_ceiling = std::min<std::chrono::milliseconds>(wait.delay, fault.backoff.cap);
    } else {
        wait.delay = backoff_delay(fault.backoff, pace.attempts - 1, unit);
        pace.outage_ceiling = backoff_ceiling(fault.backoff, pace.attempts - 1);
    }
    pace.wait_until = now + wait.delay;
    return wait;
}

} // namespace launcher
