#pragma once
// When the part fetches ask again: capped exponential backoff with full jitter, so launchers that
// lost the host at the same moment do not come back at the same moment, and a host's own word on
// when to come back (Retry-After) within a cap. And how many connections a host gets across its
// failures, so the pool of connections meets a host that is down or busy as politely as one
// connection did.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace launcher {

using SteadyTime = std::chrono::steady_clock::time_point;

struct Backoff {
    std::chrono::milliseconds base{2000};
    std::chrono::milliseconds cap{60000};
};

// The longest wait before retry `n` (0 for the first): min(cap, base * 2^n), without overflow.
std::chrono::milliseconds backoff_ceiling(const Backoff& backoff, std::uint32_t n);
// The wait itself: `unit` (uniform in [0, 1]) of the ceiling.
std::chrono::milliseconds backoff_delay(const Backoff& backoff, std::uint32_t n, double unit);

// A host's Retry-After is followed up to this long.
inline constexpr std::chrono::seconds RETRY_AFTER_CAP{600};

// After an outage the connections come back one at a time, this far apart (`unit` of the way from
// the least to the most), and at least a quarter to a half of the longest wait of the outage's last
// retry (`ceiling`). Many launchers that come back in the same minute each add a connection every
// ~15 s, or slower after a long outage: the host meets fewer new connections a second than their
// one-connection retries were sending it.
inline constexpr std::chrono::milliseconds COME_BACK_LEAST{7500};
inline constexpr std::chrono::milliseconds COME_BACK_MOST{22500};
std::chrono::milliseconds come_back_spacing(double unit, std::chrono::milliseconds ceiling = {});

// One host's connections. The host fails and waits as one: a failure while it waits belongs to the
// outage already counted. After an outage (nothing left delivering, or a busy host), or at a start
// that met one, one request asks first; once it is answered the others come back one at a time and
// the pool grows one at a time, each `come_back_spacing` after the last, until it is full or no
// longer gains.
struct HostPace {
    std::size_t target = 4; // connections wanted
    std::size_t cap = 16;   // the most; a busy host lowers it for good
    std::size_t back = 4;   // of `target`, how many may run again since the outage
    bool probing = true;    // one request until a reply comes
    bool after_outage = false;
    std::optional<SteadyTime> next_at;           // after an outage: when the next connection comes back
    std::optional<SteadyTime> wait_until;        // the whole host waits until then
    std::optional<SteadyTime> counted_at;        // the last failure counted
    std::uint32_t attempts = 0;                  // failures in a row without new bytes between them
    std::chrono::milliseconds outage_ceiling{0}; // the longest wait of the last failure's retry
    bool new_bytes = false;                      // since the last failure counted
};

// A pool about to ask a host for the first time: `first` connections once the first request is
// answered. A start that already met an outage (`met_outage`: it had to wait for the host) is the
// come-back's next step: its first request waits one spacing, and the others come one at a time
// (`ceiling`: the longest wait of its last retry).
HostPace start_pace(std::size_t first, std::size_t most, bool met_outage, SteadyTime now, double unit,
                    std::chrono::milliseconds ceiling = {});

bool pace_waiting(const HostPace& pace, SteadyTime now);
// The connections that may run now: none while the host is waited for, one while probing.
std::size_t connections_allowed(const HostPace& pace, SteadyTime now);
// A reply came: the first one after probing starts the come-back.
void pace_replied(HostPace& pace, SteadyTime now, double unit);
// Lets the next connection come back once it is due.
void pace_tick(HostPace& pace, SteadyTime now, double unit);
// Every allowed connection is back and the host is not waited for: the rate may be measured.
bool pace_steady(const HostPace& pace, SteadyTime now);
// The pool may grow now (after an outage, only at the pace of the come-back).
bool pace_may_grow(const HostPace& pace, SteadyTime now);
// The wait before the come-back's next step after this pace's outage (a request or a connection).
std::chrono::milliseconds come_back_step(const HostPace& pace, double unit);
// Grows the pool by `step` (the pool's own choice while healthy), by one after an outage. Returns
// how many were added.
std::size_t pace_grow(HostPace& pace, std::size_t step, SteadyTime now, double unit);
// Growth stopped (the pool is full or gains no more): the outage is over for the pace.
void pace_settled(HostPace& pace);

struct HostFault {
    bool busy = false;                        // a 429 or 503: the pool halves and its most is lowered
    bool others_delivering = false;           // other connections still bring bytes: no outage
    std::optional<std::uint64_t> retry_after; // seconds, the host's own word
    Backoff backoff;
    // When the failed request went out: one sent before the last counted failure was lost with it.
    std::optional<SteadyTime> asked_at;
};
struct FaultWait {
    bool counted = false; // false: the host is already waited for (the same outage)
    std::chrono::milliseconds delay{0};
};
// A failed request or a broken reply on one of the host's connections.
FaultWait pace_fault(HostPace& pace, const HostFault& fault, SteadyTime now, double unit);

} // namespace launcher
