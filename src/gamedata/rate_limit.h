#pragma once
// The transfers' speed limit: a token bucket in the write path. Each chunk received takes its bytes
// from the bucket; when the bucket runs dry the reader waits until the rate has paid for them, so the
// socket is not read and the host's sending slows to the limit. The bucket holds at most a fifth of a
// second of the rate, so a stall is not made up by a burst afterwards.
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace launcher {

class TokenBucket {
  public:
    using Time = std::chrono::steady_clock::time_point;

    // Takes `bytes` received at `now` at `bytes_per_second` (0: no limit, the bucket empties) and
    // returns how long to wait before reading on. A new rate applies from this call on.
    std::chrono::nanoseconds take(std::uint64_t bytes, std::uint64_t bytes_per_second, Time now);

  private:
    std::uint64_t rate_ = 0;
    double tokens_ = 0.0; // may go below 0: bytes taken ahead of the rate
    Time last_{};
};

// The bucket's depth at a rate: a fifth of a second of it, and never less than one full read.
double token_bucket_depth(std::uint64_t bytes_per_second);

// The receive buffer a limited transfer asks for (0 when there is no limit): what the system's
// buffer takes in before the bucket can hold anything back is the first burst, so it is kept to a
// fraction of a second of the rate. The window is at most the buffer, so the rate is still reached
// over a round trip of up to buffer / rate: a quarter second (less on Linux, whose window is half
// to most of the buffer); the 64 KiB floor matters only below 256 KiB/s.
std::size_t receive_buffer_for_rate(std::uint64_t bytes_per_second);
inline constexpr std::size_t MIN_LIMITED_RECEIVE_BUFFER = 64u * 1024u;

} // namespace launcher
