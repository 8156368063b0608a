/*
 * Computes retry waits in whole milliseconds from the caller's count and random number, keeping no
 * state.
 */
#include "gamedata/retry_policy.h"

#include <algorithm>
#include <cmath>

namespace launcher {

std::chrono::milliseconds backoff_ceiling(const Backoff& backoff, std::uint32_t n) {
    const auto base = std::max<std::int64_t>(0, backoff.base.count());
    const auto cap = std::max<std::int64_t>(0, backoff.cap.count());
    std::int64_t ceiling = base;
    // Stopping at the cap keeps the doubling from overflowing for a large `n`: 2000 reaches 64000
    // at n = 5, and the minimum below makes it 60000.
    for (std::uint32_t i = 0; i < n && ceiling > 0 && ceiling < cap; ++i)
        ceiling *= 2;
    return std::chrono::milliseconds(std::min(ceiling, cap));
}

std::chrono::milliseconds backoff_delay(const Backoff& backoff, std::uint32_t n, double unit) {
    if (!(unit >= 0.0)) unit = 0.0; // NaN too
    unit = std::min(unit, 1.0);
    const auto ceiling = static_cast<double>(backoff_ceiling(backoff, n).count());
    return std::chrono::milliseconds(static_cast<std::int64_t>(std::llround(ceiling * unit)));
}

} // namespace launcher
