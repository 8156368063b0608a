#pragma once
// Memory that jobs running at the same time may hold between them (decoded images): a job reserves
// its share before it allocates and waits while the others hold too much.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>

namespace launcher {

class MemoryBudget {
  public:
    explicit MemoryBudget(std::uint64_t limit) : limit_(limit) {}
    MemoryBudget(const MemoryBudget&) = delete;
    MemoryBudget& operator=(const MemoryBudget&) = delete;

    // A share of the budget, given back when it ends.
    class Reservation {
      public:
        Reservation(Reservation&& other) noexcept
            : budget_(std::exchange(other.budget_, nullptr)), bytes_(other.bytes_) {}
        Reservation& operator=(Reservation&&) = delete;
        Reservation(const Reservation&) = delete;
        ~Reservation() {
            if (budget_) budget_->give_back(bytes_);
        }

      private:
        friend class MemoryBudget;
        Reservation(MemoryBudget* budget, std::uint64_t bytes) : budget_(budget), bytes_(bytes) {}
        MemoryBudget* budget_;
        std::uint64_t bytes_;
    };

    // Nothing when `bytes` do not fit beside what is held now. A request larger than the whole
    // budget fits only while nothing else is held, so it runs alone rather than never.
    std::optional<Reservation> try_reserve(std::uint64_t bytes);
    // Waits until `bytes` fit as above.
    Reservation reserve(std::uint64_t bytes);

    std::uint64_t held() const;

  private:
    bool fits(std::uint64_t bytes) const {
        return held_ == 0 || (bytes <= limit_ && held_ <= limit_ - bytes);
    }
    void give_back(std::uint64_t bytes);

    const std::uint64_t limit_;
    mutable std::mutex mutex_;
    std::condition_variable freed_;
    std::uint64_t held_ = 0;
};

} // namespace launcher
