#pragma once
// A value or the text of what went wrong. Failures are values in this code base: jobs and adapters
// return them instead of throwing.
#include <optional>
#include <string>
#include <utility>

namespace launcher {

template <class T> class Result {
  public:
    Result(T value) : value_(std::move(value)) {}
    static Result failure(std::string text) {
        Result r;
        r.error_ = std::move(text);
        return r;
    }

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    T& value() { return *value_; }
    const T& value() const { return *value_; }
    T* operator->() { return &*value_; }
    const T* operator->() const { return &*value_; }
    T& operator*() { return *value_; }
    const T& operator*() const { return *value_; }
    const std::string& error() const { return error_; }

  private:
    Result() = default;
    std::optional<T> value_;
    std::string error_;
};

// The success value of an operation that yields nothing but may fail.
struct Done {};

template <class T> Result<T> fail(std::string text) { return Result<T>::failure(std::move(text)); }

} // namespace launcher
