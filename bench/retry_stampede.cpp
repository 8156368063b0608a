// What the download's retries do to a download host at scale: 100,000 simulated launchers against a
// host that refuses every request for the first 60 s (--outage-s). Each launcher runs the product's own
// policy functions (gamedata/retry_policy.h) on a clock of the simulation's, with the product's constants
// (GameDataOptions, RangedRules); only the network and the host are modelled here.
//
// Two ways to meet the outage:
// - together: every launcher was mid-download when the host fell over, so all lose their
//   connections in the same instant (the release-day stampede);
// - arriving: the launchers start their download spread evenly over the outage minute.
// Three launchers:
// - fixed: one connection, a fixed 2 s between attempts (the oldest schedule, for scale);
// - one conn: the launcher before the pool: one connection, the jittered backoff (backoff_delay)
//   between attempts; a start asks the three parts' sizes (HEAD) one after the other, whatever
//   each answer, then fetches part 1;
// - pool: today's launcher. Its connections lost together are one failure of the host (pace_fault);
//   it probes with one request, and once answered the connections come back and the pool grows as
//   HostPace allows. A start asks part 1's size under the same backoff until the host answers; when
//   it had to wait, the other sizes and the pool's probe are each one come-back step later. The
//   pool is taken to grow whenever it may (the rate always rising, the worst case for the host):
//   growth is measured over RangedRules' window once the connections added last have answered,
//   and a healthy pool doubles at each step (the fastest the pool's own rules go).
// The policy is the product's functions; the loops around them (the download's size probe, the
// range fetch's poll loop) are retold here in a few lines each, as events instead of polls.
// A request takes one network round trip (20-150 ms, drawn per request) to come back; a launcher
// gives up at its 16th failure in a row, as the download job does. Requests are counted by the
// second (and by the tenth of a second, as a rate) in which they are sent, HEADs included; "back" is
// the busiest second from the host's return on, where the come-back shows. Not counted: the next
// range each connection asks on its kept-alive connection, one request per range
// delivered; their rate is bounded by what the host sends (at 100 Gbit/s in 4 MiB ranges, ~3,000 a
// second however the launchers came back), where one connection asked once per part.
//
// Every run is checked: each launcher is either served or has given up, no request was sent while
// its host was waited for, a pool never ran more connections than allowed nor more than its most,
// and connections lost together were counted as one failure. Seeds vary per round; the ratios are
// given as median and range over the rounds, and the order of the launchers turns each round.
//
// usage: bench_retry_stampede [--launchers N] [--rounds R] [--outage-s S] [--base-ms B] [--cap-ms C]
// (base and cap default to the product's; the others are for trying other constants)
#include "gamedata/download.h"
#include "gamedata/options.h"
#include "gamedata/range_fetch.h"
#include "gamedata/retry_policy.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace launcher;

double OUTAGE_S = 60.0; // --outage-s
constexpr double BIN_S = 1.0;
constexpr double FINE_BIN_S = 0.1;
constexpr std::size_t PARTS = 3;

enum class Meeting { Together, Arriving };
enum class Policy { Fixed, OneConnection, Pool };
constexpr const char* POLICY_NAMES[] = {"fixed", "one conn", "pool"};

// Whole nanoseconds, so a time read back from a pace is the same time again.
SteadyTime at(double seconds) {
    return SteadyTime{} + std::chrono::nanoseconds(std::llround(seconds * 1e9));
}
double seconds_of(SteadyTime t) {
    return std::chrono::duration<double>(t - SteadyTime{}).count();
}
double seconds_of(std::chrono::milliseconds d) {
    return std::chrono::duration<double>(d).count();
}

// A small, quickly seeded engine (splitmix64): 300,000 launchers a run each seed three of them.
struct SplitMix {
    using result_type = std::uint64_t;
    std::uint64_t state = 0;
    void seed(std::uint64_t s) { state = s; }
    static constexpr result_type min() { return 0; }
    static constexpr result_type max() { return ~result_type{0}; }
    result_type operator()() {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
};

struct Run {
    std::size_t requests = 0;
    std::size_t served = 0;
    std::size_t gave_up = 0;
    double peak_per_s = 0;      // busiest whole second
    double peak_fine_per_s = 0; // busiest tenth of a second, as a rate
    double peak_back_per_s = 0; // busiest whole second once the host is back
    double mean_per_s = 0;
    double last_served_s = 0;
    bool consistent = true;
};

struct Sim {
    // Each launcher draws its retry waits, its network round trips and everything else from three
    // streams of its own, seeded by the round and its number: the launchers of each policy meet the
    // same chance, so where they act alike (the backoff of one connection and of the pool's probe)
    // they act the same.
    SplitMix waits, net, rest;
    std::uniform_real_distribution<double> unit_dist{0.0, 1.0};
    std::uniform_real_distribution<double> rtt_dist{0.020, 0.150};
    Backoff backoff;
    RangedRules rules;
    std::uint32_t give_up_at = MAX_RETRIES + 1;
    std::vector<double> sent;
    Run run;

    void seed(unsigned round, std::size_t launcher) {
        const std::uint64_t base = (std::uint64_t{round} << 40) + std::uint64_t{launcher} * 3;
        SplitMix mix;
        mix.seed(base);
        waits.seed(mix());
        net.seed(mix());
        rest.seed(mix());
    }
    double wait_unit() { return unit_dist(waits); }
    double unit() { return unit_dist(rest); }
    // Sends a request at `t`; returns when its answer (or refusal) is back.
    double ask(double t) {
        sent.push_back(t);
        return t + rtt_dist(net);
    }
    static bool up(double reply_at) { return reply_at >= OUTAGE_S; }
    void served(double t) {
        ++run.served;
        run.last_served_s = std::max(run.last_served_s, t);
    }

    // One connection: `t` is when the first attempt goes out (`failures` so far).
    void one_connection(double t, std::uint32_t failures, bool fixed) {
        for (;;) {
            if (failures > 0) {
                if (failures >= give_up_at) {
                    ++run.gave_up;
                    return;
                }
                const double wait =
                    fixed ? 2.0 : seconds_of(backoff_delay(backoff, failures - 1, wait_unit()));
                if (wait < 0) run.consistent = false;
                t += wait;
            }
            t = ask(t);
            if (up(t)) return served(t);
            ++failures;
        }
    }

    // The pool from its probe on: `pace` as the failures left it, `t` when the probe may go out.
    void pool(HostPace& pace, double t) {
        for (;;) {
            if (pace.attempts >= give_up_at) {
                ++run.gave_up;
                return;
            }
            if (pace.wait_until) t = std::max(t, seconds_of(*pace.wait_until));
            if (connections_allowed(pace, at(t)) != 1 || pace_waiting(pace, at(t))) run.consistent = false;
            const double reply = ask(t);
            if (up(reply)) {
                served(reply);
                pace_replied(pace, at(reply), unit());
                return come_back(pace, reply);
            }
            pace_fault(pace, HostFault{false, false, std::nullopt, backoff, at(t)}, at(reply), wait_unit());
            t = reply;
        }
    }

    // The connections after the probe's answer at `t`, until the pool is full.
    void come_back(HostPace& pace, double t) {
        std::size_t running = 1;
        double changed_at = t; // the last growth
        double slowest_reply = 0;
        for (int steps = 0; steps < 1000; ++steps) {
            const std::size_t allowed = connections_allowed(pace, at(t));
            if (allowed > pace.cap || running > allowed) run.consistent = false;
            for (; running < allowed; ++running)
                slowest_reply = std::max(slowest_reply, ask(t) - t);
            if (pace_steady(pace, at(t))) {
                if (pace.target >= pace.cap) return pace_settled(pace);
                // The window opens once the added connections answered and growth is allowed.
                double open = std::max(t, changed_at + slowest_reply);
                if (!pace_may_grow(pace, at(open))) open = std::max(open, seconds_of(*pace.next_at));
                t = open + seconds_of(rules.measure_window);
                if (!pace_may_grow(pace, at(t))) {
                    run.consistent = false;
                    return;
                }
                pace_grow(pace, pace.target, at(t), unit());
                changed_at = t;
                slowest_reply = 0;
                continue;
            }
            if (!pace.next_at) {
                run.consistent = false;
                return;
            }
            t = std::max(t, seconds_of(*pace.next_at));
            pace_tick(pace, at(t), unit());
        }
        run.consistent = false;
    }

    void launcher(Meeting meeting, Policy policy) {
        if (meeting == Meeting::Together) {
            if (policy != Policy::Pool) return one_connection(0.0, 1, policy == Policy::Fixed);
            // A pool at full width, delivering, loses every connection at once.
            HostPace pace =
                start_pace(rules.first_connections, rules.max_connections, false, at(-100), unit());
            pace_replied(pace, at(-100), unit());
            while (pace.target < pace.cap)
                pace_grow(pace, pace.target, at(-100), unit());
            pace_settled(pace);
            pace.new_bytes = true;
            std::size_t counted = 0;
            const double lost_unit = wait_unit(); // drawn once: only the first failure counts
            for (std::size_t k = 0; k < pace.cap; ++k)
                counted += pace_fault(pace, HostFault{false, false, std::nullopt, backoff, at(-100)}, at(0),
                                      lost_unit)
                               .counted;
            if (counted != 1) run.consistent = false;
            return pool(pace, 0.0);
        }
        double t = unit() * OUTAGE_S;
        if (policy != Policy::Pool) {
            // The sizes one after the other, whatever they answer; then part 1's first attempt.
            for (std::size_t k = 0; k < PARTS; ++k)
                t = ask(t);
            return one_connection(t, 0, policy == Policy::Fixed);
        }
        // Part 1's size until the host answers, then the others; then the pool.
        HostPace sizes = start_pace(1, 1, false, at(t), unit());
        for (;;) {
            if (sizes.attempts >= give_up_at) {
                ++run.gave_up;
                return;
            }
            if (sizes.wait_until) t = std::max(t, seconds_of(*sizes.wait_until));
            const double reply = ask(t);
            const double asked = t;
            t = reply;
            if (up(reply)) break;
            pace_fault(sizes, HostFault{false, false, std::nullopt, backoff, at(asked)}, at(reply),
                       wait_unit());
        }
        const bool met_outage = sizes.attempts > 0;
        for (std::size_t k = 1; k < PARTS; ++k) {
            if (met_outage) t += seconds_of(come_back_step(sizes, unit()));
            t = ask(t);
        }
        HostPace pace = start_pace(rules.first_connections, rules.max_connections, met_outage, at(t), unit(),
                                   sizes.outage_ceiling);
        pool(pace, t);
    }
};

Run simulate(std::size_t launchers, Meeting meeting, Policy policy, unsigned seed, const Backoff& backoff) {
    Sim sim;
    sim.backoff = backoff;
    sim.sent.reserve(launchers * 24);
    for (std::size_t i = 0; i < launchers; ++i) {
        sim.seed(seed, i);
        sim.launcher(meeting, policy);
    }
    Run run = sim.run;
    const std::vector<double>& sent = sim.sent;
    run.requests = sent.size();
    if (run.served + run.gave_up != launchers) run.consistent = false;
    if (sent.empty()) return run;
    const auto [first, last] = std::minmax_element(sent.begin(), sent.end());
    const double span = std::max(BIN_S, *last - *first);
    auto peak_of = [&](double bin, double from) {
        std::vector<std::size_t> counts(static_cast<std::size_t>(span / bin) + 2, 0);
        for (double s : sent)
            if (s >= from) ++counts[static_cast<std::size_t>((s - *first) / bin)];
        return static_cast<double>(*std::max_element(counts.begin(), counts.end())) / bin;
    };
    run.peak_per_s = peak_of(BIN_S, *first);
    run.peak_fine_per_s = peak_of(FINE_BIN_S, *first);
    run.peak_back_per_s = peak_of(BIN_S, OUTAGE_S);
    run.mean_per_s = static_cast<double>(sent.size()) / span;
    return run;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::pair<double, double> range_of(const std::vector<double>& v) {
    return {*std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end())};
}

} // namespace

int main(int argc, char** argv) {
    std::size_t launchers = 100000;
    int rounds = 5;
    const GameDataOptions defaults;
    Backoff product{defaults.retry_pause, defaults.retry_cap};
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--launchers") == 0) launchers = std::strtoull(argv[i + 1], nullptr, 10);
        if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--outage-s") == 0) OUTAGE_S = std::max(1.0, std::atof(argv[i + 1]));
        if (std::strcmp(argv[i], "--base-ms") == 0)
            product.base = std::chrono::milliseconds(std::atoll(argv[i + 1]));
        if (std::strcmp(argv[i], "--cap-ms") == 0)
            product.cap = std::chrono::milliseconds(std::atoll(argv[i + 1]));
    }
    const RangedRules rules;
    std::printf(
        "%zu launchers, host down for %.0f s; backoff base %lld ms, cap %lld ms, full jitter; "
        "give up at failure %u in a row; the pool: %zu connections first, at most %zu, after an "
        "outage one more every %lld-%lld ms (or a quarter to a half of the last retry's longest wait); "
        "%d rounds\n",
        launchers, OUTAGE_S, static_cast<long long>(product.base.count()),
        static_cast<long long>(product.cap.count()), MAX_RETRIES + 1, rules.first_connections,
        rules.max_connections, static_cast<long long>(COME_BACK_LEAST.count()),
        static_cast<long long>(COME_BACK_MOST.count()), rounds);
    bool ok = true;
    for (Meeting meeting : {Meeting::Together, Meeting::Arriving}) {
        std::printf("\n%s:\n", meeting == Meeting::Together ? "connections lost together at t = 0"
                                                            : "launchers arriving evenly during the outage");
        std::printf("  %-8s %9s %12s %14s %11s %10s %9s %8s %8s %12s\n", "policy", "requests", "peak/s (1s)",
                    "peak/s (0.1s)", "back (1s)", "mean/s", "peak/mean", "served", "gave up", "last served");
        std::vector<double> one_coarse, one_fine, one_peak_over_mean, pool_coarse, pool_fine;
        for (int r = 0; r < rounds; ++r) {
            // The order turns each round, so no policy always runs on a warm cache.
            const Policy all[3] = {Policy::Fixed, Policy::OneConnection, Policy::Pool};
            Run runs[3];
            for (int k = 0; k < 3; ++k) {
                const Policy p = all[(k + r) % 3];
                runs[static_cast<int>(p)] =
                    simulate(launchers, meeting, p, 1000u + static_cast<unsigned>(r), product);
            }
            for (int k = 0; k < 3; ++k) {
                const Run& x = runs[k];
                ok = ok && x.consistent;
                const std::string last =
                    x.served ? std::to_string(static_cast<int>(x.last_served_s)) + " s" : "-";
                std::printf("  %-8s %9zu %12.0f %14.0f %11.0f %10.0f %9.2f %8zu %8zu %12s%s\n",
                            POLICY_NAMES[k], x.requests, x.peak_per_s, x.peak_fine_per_s, x.peak_back_per_s,
                            x.mean_per_s, x.peak_per_s / x.mean_per_s, x.served, x.gave_up, last.c_str(),
                            x.consistent ? "" : "  INCONSISTENT");
            }
            one_coarse.push_back(runs[1].peak_per_s / runs[0].peak_per_s);
            one_fine.push_back(runs[1].peak_fine_per_s / runs[0].peak_fine_per_s);
            one_peak_over_mean.push_back(runs[1].peak_per_s / runs[1].mean_per_s);
            pool_coarse.push_back(runs[2].peak_per_s / runs[1].peak_per_s);
            pool_fine.push_back(runs[2].peak_fine_per_s / runs[1].peak_fine_per_s);
        }
        const auto [c_lo, c_hi] = range_of(one_coarse);
        const auto [f_lo, f_hi] = range_of(one_fine);
        const auto [m_lo, m_hi] = range_of(one_peak_over_mean);
        std::printf("  one conn peak / fixed peak: %.3f (range %.3f-%.3f) by the second, %.3f (range "
                    "%.3f-%.3f) by the tenth\n",
                    median(one_coarse), c_lo, c_hi, median(one_fine), f_lo, f_hi);
        std::printf("  one conn peak / its own mean: %.2f (range %.2f-%.2f); goal: within 3\n",
                    median(one_peak_over_mean), m_lo, m_hi);
        const auto [p_lo, p_hi] = range_of(pool_coarse);
        const auto [q_lo, q_hi] = range_of(pool_fine);
        std::printf("  pool peak / one conn peak: %.3f (range %.3f-%.3f) by the second, %.3f (range "
                    "%.3f-%.3f) by the tenth; goal: at most 1\n",
                    median(pool_coarse), p_lo, p_hi, median(pool_fine), q_lo, q_hi);
    }
    if (!ok) std::printf("\nSOME RUNS WERE INCONSISTENT\n");
    return ok ? 0 : 1;
}
