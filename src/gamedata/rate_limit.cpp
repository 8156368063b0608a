/*
 * Paces a transfer by charging received bytes against credit that grows with elapsed time and
 * turning any debt into a wait; the socket buffer is sized from the same rate.
 */
#include "gamedata/rate_limit.h"

#include "platform/http.h"

#include <algorithm>

namespace launcher {

double token_bucket_depth(std::uint64_t bytes_per_second) {
    return std::max(static_cast<double>(bytes_per_second) * 0.2,
                    static_cast<double>(platform::STREAM_CHUNK_BYTES));
}

std::size_t receive_buffer_for_rate(std::uint64_t bytes_per_second) {
    if (bytes_per_second == 0) return 0;
    const std::uint64_t quarter = bytes_per_second / 4;
    // 1 MiB/s gives 256 KiB; the 64 MiB ceiling is reached at 256 MiB/s.
    return static_cast<std::size_t>(
        std::clamp<std::uint64_t>(quarter, MIN_LIMITED_RECEIVE_BUFFER, std::uint64_t{64} << 20));
}

std::chrono::nanoseconds TokenBucket::take(std::uint64_t bytes, std::uint64_t bytes_per_second, Time now) {
    if (bytes_per_second == 0) {
        // Makes the next limited call start from zero instead of crediting the unlimited time.
        rate_ = 0;
        return std::chrono::nanoseconds(0);
    }
    const double depth = token_bucket_depth(bytes_per_second);
    if (rate_ == 0) {
        tokens_ = 0.0; // a limit just switched on (or a new part) starts without credit
    } else if (now > last_) {
        tokens_ += std::chrono::duration<double>(now - last_).count() * static_cast<double>(bytes_per_second);
    }
    rate_ = bytes_per_second;
    last_ = now;
    // Capped before the charge, so idle time earns at most the depth while debt carries over
    // whole.
    tokens_ = std::min(tokens_, depth) - static_cast<double>(bytes);
    if (tokens_ >= 0.0) return std::chrono::nanoseconds(0);
    // A debt of 262144 bytes at 1048576 bytes/s waits 250 ms; the next call's elapsed time pays it
    // off.
    return std::chrono::nanoseconds(
        static_cast<std::int64_t>(-tokens_ / static_cast<double>(bytes_per_second) * 1e9));
}

} // namespace launcher
