/*
 * Counts reserved bytes under one mutex: both ways of reserving add to held_, and a Reservation's
 * destructor subtracts its share through give_back. Reservations keep a plain pointer to the
 * budget, so it must outlive them.
 */
#include "core/memory_budget.h"

namespace launcher {

std::optional<MemoryBudget::Reservation> MemoryBudget::try_reserve(std::uint64_t bytes) {
    std::lock_guard lock(mutex_);
    if (!fits(bytes)) return std::nullopt;
    held_ += bytes;
    return Reservation(this, bytes);
}

MemoryBudget::Reservation MemoryBudget::reserve(std::uint64_t bytes) {
    std::unique_lock lock(mutex_);
    freed_.wait(lock, [&] { return fits(bytes); });
    held_ += bytes;
    return Reservation(this, bytes);
}

std::uint64_t MemoryBudget::held() const {
    std::lock_guard lock(mutex_);
    return held_;
}

void MemoryBudget::give_back(std::uint64_t bytes) {
    {
        std::lock_guard lock(mutex_);
        held_ -= bytes;
    }
    // Waiters may want different sizes, so all are woken and each checks again whether it fits.
    freed_.notify_all();
}

} // namespace launcher
