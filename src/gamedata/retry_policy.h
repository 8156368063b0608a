#pragma once
// When the part fetches ask again: capped exponential backoff with full jitter, so launchers that
// lost the host at the same moment do not come back at the same moment, and a host's own word on
// when to come back (Retry-After) within a cap.
#include <chrono>
#include <cstdint>

namespace launcher {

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

} // namespace launcher
