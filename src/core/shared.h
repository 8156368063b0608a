#pragma once
// A record shared between the GUI thread and the jobs: one mutex and one value behind a
// reference-counted handle. Copies of a Shared<T> are handles to the same record.
#include <memory>
#include <mutex>
#include <optional>

namespace launcher {

template <class T> class Shared {
    struct Cell {
        explicit Cell(T v) : value(std::move(v)) {}
        std::mutex mutex;
        T value;
    };

  public:
    // Holds the record's lock for as long as it lives; reach the value with -> or *.
    class Guard {
      public:
        Guard(std::unique_lock<std::mutex> lock, T& value) : lock_(std::move(lock)), value_(&value) {}
        T* operator->() const { return value_; }
        T& operator*() const { return *value_; }

      private:
        std::unique_lock<std::mutex> lock_;
        T* value_;
    };

    Shared() : cell_(std::make_shared<Cell>(T{})) {}
    explicit Shared(T value) : cell_(std::make_shared<Cell>(std::move(value))) {}

    Guard lock() const { return Guard(std::unique_lock<std::mutex>(cell_->mutex), cell_->value); }

    // Nothing when another thread holds the lock right now.
    std::optional<Guard> try_lock() const {
        std::unique_lock<std::mutex> lock(cell_->mutex, std::try_to_lock);
        if (!lock.owns_lock()) return std::nullopt;
        return Guard(std::move(lock), cell_->value);
    }

    // A copy of the value taken under the lock.
    T snapshot() const {
        std::lock_guard<std::mutex> lock(cell_->mutex);
        return cell_->value;
    }

    long holders() const { return cell_.use_count(); }

  private:
    std::shared_ptr<Cell> cell_;
};

} // namespace launcher
