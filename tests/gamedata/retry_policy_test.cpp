#include "gamedata/content_headers.h"
#include "gamedata/rate_limit.h"
#include "gamedata/retry_policy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace launcher {
namespace {

using std::chrono::milliseconds;

TEST(Backoff, TheCeilingDoublesUpToTheCapAndTheWaitIsAShareOfIt) {
    const Backoff product{milliseconds(2000), milliseconds(60000)};
    struct Case {
        Backoff backoff;
        std::uint32_t n;
        std::int64_t ceiling_ms;
    };
    const Case cases[] = {
        {product, 0, 2000},
        {product, 1, 4000},
        {product, 4, 32000},
        {product, 5, 60000}, // 64 s capped
        {product, 40, 60000},
        {product, std::numeric_limits<std::uint32_t>::max(), 60000}, // no overflow, no long loop
        {{milliseconds(0), milliseconds(60000)}, 1000000, 0},
        {{milliseconds(5000), milliseconds(1000)}, 0, 1000}, // a cap below the base wins
        {{milliseconds(1), milliseconds(1)}, 15, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(backoff_ceiling(c.backoff, c.n).count(), c.ceiling_ms) << c.n;
        EXPECT_EQ(backoff_delay(c.backoff, c.n, 0.0).count(), 0) << c.n;
        EXPECT_EQ(backoff_delay(c.backoff, c.n, 1.0).count(), c.ceiling_ms) << c.n;
    }
    EXPECT_EQ(backoff_delay(product, 2, 0.25).count(), 2000);
    // Whatever the source of chance hands over, the wait stays within [0, ceiling].
    for (double odd : {-1.0, 7.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        const auto d = backoff_delay(product, 3, odd).count();
        EXPECT_GE(d, 0) << odd;
        EXPECT_LE(d, 16000) << odd;
    }
}

SteadyTime at_s(double seconds) {
    return SteadyTime{} + std::chrono::milliseconds(static_cast<std::int64_t>(seconds * 1000));
}

HostFault lost(double asked_s, std::chrono::milliseconds base = milliseconds(4000)) {
    HostFault f;
    f.backoff = {base, milliseconds(60000)};
    f.asked_at = at_s(asked_s);
    return f;
}

// A pool at full width loses every connection at once (some fail at once, one only at its time-out):
// one failure, one wait, then one request until the host answers, then one connection more per
// spacing, the growth too, and never two at once.
TEST(HostPace, AnOutageIsOneFailureAndTheConnectionsComeBackOneAtATime) {
    HostPace pace = start_pace(4, 16, false, at_s(0), 0.5);
    pace_replied(pace, at_s(0.1), 0.5);
    while (pace_may_grow(pace, at_s(1)))
        pace_grow(pace, 4, at_s(1), 0.5);
    EXPECT_EQ(connections_allowed(pace, at_s(1)), 16u);
    pace.new_bytes = true;

    for (int k = 0; k < 15; ++k)
        EXPECT_EQ(pace_fault(pace, lost(5), at_s(10), 1.0).counted, k == 0) << k;
    EXPECT_EQ(pace.attempts, 1u);
    EXPECT_EQ(*pace.wait_until, at_s(14)); // the first retry's ceiling: the base
    EXPECT_EQ(connections_allowed(pace, at_s(13.9)), 0u);
    EXPECT_FALSE(pace_fault(pace, lost(5), at_s(40), 1.0).counted) << "a time-out of the same outage";
    EXPECT_EQ(connections_allowed(pace, at_s(14)), 1u);

    // The probe is refused: the second failure in a row, the doubled ceiling.
    EXPECT_TRUE(pace_fault(pace, lost(14), at_s(14.1), 1.0).counted);
    EXPECT_EQ(pace.attempts, 2u);
    EXPECT_EQ(*pace.wait_until, at_s(22.1));
    const std::size_t target = pace.target;
    EXPECT_EQ(target, 14u);

    pace_replied(pace, at_s(23), 0.0);
    double t = 23;
    std::size_t allowed = 1;
    std::vector<double> steps;
    while (allowed < 16 && t < 2000) {
        t += 0.05;
        pace_tick(pace, at_s(t), 0.0);
        if (pace_may_grow(pace, at_s(t))) {
            EXPECT_EQ(pace_grow(pace, 4, at_s(t), 0.0), 1u) << t;
        }
        const std::size_t now_allowed = connections_allowed(pace, at_s(t));
        ASSERT_LE(now_allowed, allowed + 1) << t;
        if (now_allowed > allowed) steps.push_back(t);
        allowed = now_allowed;
    }
    ASSERT_EQ(steps.size(), 15u);
    double before = 23;
    for (double step : steps) {
        EXPECT_NEAR(step - before, std::chrono::duration<double>(COME_BACK_LEAST).count(), 0.051);
        before = step;
    }
    pace_settled(pace);
    EXPECT_FALSE(pace.after_outage);
}

// The come-back's steps: 7.5-22.5 s, and no faster than a quarter to a half of the last retry's
// longest wait after a long outage.
TEST(HostPace, TheComeBackIsNoFasterThanTheRetriesWere) {
    struct Case {
        double unit;
        std::int64_t ceiling_ms, spacing_ms;
    };
    for (const Case c :
         {Case{0.0, 0, 7500}, Case{1.0, 0, 22500}, Case{0.5, 8000, 15000}, Case{0.0, 60000, 15000},
          Case{1.0, 60000, 30000}, Case{7.0, 60000, 30000}, Case{-1.0, -5, 7500}})
        EXPECT_EQ(come_back_spacing(c.unit, milliseconds(c.ceiling_ms)).count(), c.spacing_ms)
            << c.unit << " " << c.ceiling_ms;
    HostPace pace = start_pace(4, 16, false, at_s(0), 0.5);
    pace_replied(pace, at_s(0), 0.5);
    for (int k = 0; k < 8; ++k)
        EXPECT_TRUE(pace_fault(pace, lost(1000.0 * k), at_s(1000.0 * k + 1), 0.0).counted); // a long outage
    EXPECT_EQ(pace.outage_ceiling, milliseconds(60000));
    pace_replied(pace, at_s(9000), 0.0);
    EXPECT_EQ(*pace.next_at, at_s(9015));
}

// A healthy start opens its first connections once the first request is answered and grows two at a
// time from four on; a start that already waited for the host takes the come-back's pace instead.
// A busy host halves the pool for good and is waited for as it says, within the cap.
TEST(HostPace, StartsAndABusyHost) {
    HostPace healthy = start_pace(4, 16, false, at_s(0), 0.5);
    EXPECT_EQ(connections_allowed(healthy, at_s(0)), 1u);
    pace_replied(healthy, at_s(0.1), 0.5);
    EXPECT_EQ(connections_allowed(healthy, at_s(0.1)), 4u);
    ASSERT_TRUE(pace_may_grow(healthy, at_s(0.2)));
    EXPECT_EQ(pace_grow(healthy, 2, at_s(0.2), 0.5), 2u);
    EXPECT_EQ(connections_allowed(healthy, at_s(0.2)), 6u);

    HostPace waited = start_pace(4, 16, true, at_s(0), 1.0);
    EXPECT_EQ(connections_allowed(waited, at_s(0)), 0u);
    EXPECT_EQ(connections_allowed(waited, at_s(0) + COME_BACK_MOST), 1u);
    pace_replied(waited, at_s(30), 0.0);
    EXPECT_EQ(connections_allowed(waited, at_s(30)), 1u);
    EXPECT_FALSE(pace_may_grow(waited, at_s(30)));

    HostPace busy = healthy;
    HostFault fault = lost(0.1);
    fault.busy = true;
    fault.others_delivering = true;
    fault.retry_after = 86400;
    const FaultWait wait = pace_fault(busy, fault, at_s(1), 0.5);
    EXPECT_EQ(wait.delay, RETRY_AFTER_CAP);
    EXPECT_EQ(busy.target, 3u);
    EXPECT_EQ(busy.cap, 4u);
    EXPECT_EQ(connections_allowed(busy, at_s(1) + RETRY_AFTER_CAP), 1u);

    // A broken connection while others deliver is no outage: one fewer, the others run on.
    HostPace one_lost = healthy;
    HostFault dropped = lost(0.1);
    dropped.others_delivering = true;
    EXPECT_TRUE(pace_fault(one_lost, dropped, at_s(1), 0.0).counted);
    EXPECT_EQ(one_lost.target, 5u);
    EXPECT_FALSE(one_lost.probing);
    EXPECT_EQ(connections_allowed(one_lost, at_s(1)), 5u);
}

TEST(RetryAfter, SecondsOrAnHttpDateInEachForm) {
    // 1994-11-06 08:49:37 UTC
    const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(784111777));
    const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
        {"4", 4},
        {" 120 ", 120},
        {"0", 0},
        {"99999999999999999999999", std::numeric_limits<std::uint64_t>::max()},
        {"Sun, 06 Nov 1994 08:49:41 GMT", 4},
        {"Sun, 06 Nov 1994 09:49:37 GMT", 3600},
        {"Sunday, 06-Nov-94 08:50:37 GMT", 60},
        {"Sun Nov  6 08:49:47 1994", 10},
        {"Mon, 07 Nov 1994 08:49:37 GMT", 86400},
        {"Sat, 05 Nov 1994 08:49:37 GMT", 0}, // already past
        {"Thu, 01 Jan 1970 00:00:00 GMT", 0},
        {"", std::nullopt},
        {"-1", std::nullopt},
        {"1.5", std::nullopt},
        {"soon", std::nullopt},
        {"Sun, 06 Nov 1994 08:49:37 PST", std::nullopt},
        {"Sun, 06 Foo 1994 08:49:37 GMT", std::nullopt},
        {"Sun, 32 Nov 1994 08:49:37 GMT", std::nullopt},
        {"Sun, 06 Nov 1994 25:49:37 GMT", std::nullopt},
        {"Sun, 6 Nov 1994 08:49:37 GMT", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(parse_retry_after(text, now), expected) << '"' << text << '"';
    // Two-digit years of the obsolete form land in the right century.
    const auto in_2031 =
        std::chrono::system_clock::time_point(std::chrono::seconds(1924992000)); // 2031-01-01
    EXPECT_EQ(parse_retry_after("Wednesday, 01-Jan-31 00:00:10 GMT", in_2031), 10u);
}

// Bytes as they left the bucket, on a clock of the test's own: the host is infinitely fast, so
// only the bucket sets the pace.
struct Timeline {
    std::vector<std::pair<double, std::uint64_t>> points; // seconds, bytes so far

    // Bytes delivered within [from, to).
    double bytes_between(double from, double to) const {
        std::uint64_t at_from = 0, at_to = 0;
        for (const auto& [t, total] : points) {
            if (t < from) at_from = total;
            if (t < to) at_to = total;
        }
        return static_cast<double>(at_to - at_from);
    }
    double last() const { return points.back().first; }
};

TEST(TokenBucket, HoldsTheRateWithoutBurstsAndFollowsAChangeWithinASecond) {
    using Time = TokenBucket::Time;
    struct Case {
        std::uint64_t first_rate, second_rate; // bytes a second, switched at 6 s
        std::size_t chunk;
    };
    const std::uint64_t MB = 1 << 20;
    for (const Case c : {Case{2 * MB, 10 * MB, 256 * 1024}, Case{25 * MB, 5 * MB, 16 * 1024},
                         Case{50 * MB, 2 * MB, 200 * 1024}, Case{5 * MB, 0, 256 * 1024}}) {
        TokenBucket bucket;
        Time now{};
        const Time start = now;
        std::uint64_t total = 0;
        Timeline line;
        bool switched = false;
        // With no limit there is no pace at all; 12 s of the second rate are enough either way.
        while (now - start < std::chrono::seconds(12) && total < 600 * MB) {
            const double t = std::chrono::duration<double>(now - start).count();
            const std::uint64_t rate = t < 6.0 ? c.first_rate : c.second_rate;
            switched = switched || t >= 6.0;
            total += c.chunk;
            line.points.emplace_back(t, total);
            now += bucket.take(c.chunk, rate, now);
            if (rate == 0) now += std::chrono::microseconds(100); // the host's own pace
        }
        ASSERT_TRUE(switched);
        const auto check_rate = [&](double from, double to, std::uint64_t rate) {
            const double measured = line.bytes_between(from, to) / (to - from);
            EXPECT_NEAR(measured, static_cast<double>(rate), 0.1 * static_cast<double>(rate))
                << c.first_rate << " -> " << c.second_rate << " over [" << from << ", " << to << ")";
            // No half-second anywhere in the span above twice the rate.
            for (double w = from; w + 0.5 <= to; w += 0.05)
                EXPECT_LE(line.bytes_between(w, w + 0.5), static_cast<double>(rate)) << w;
        };
        check_rate(0.0, 5.0, c.first_rate);
        if (c.second_rate > 0) {
            check_rate(7.0, std::min(12.0, line.last()), c.second_rate); // within a second of the change
        } else {
            EXPECT_GT(line.bytes_between(6.0, line.last()), 100.0 * static_cast<double>(c.first_rate))
                << "switched off, the limit must not hold the transfer back";
        }
    }
}

} // namespace
} // namespace launcher
