// What the part fetches' retry policy does to a download host at scale: 100,000 simulated launchers
// against a host that is down for the first 60 s, under the old fixed 2 s schedule and under the
// launcher's backoff (capped exponential, full jitter, the product's constants and function).
//
// Two ways to meet the outage:
// - together: every launcher was mid-download when the host fell over, so all lose their
//   connection in the same instant (the release-day stampede);
// - arriving: the launchers start their download spread evenly over the outage minute.
// A failed request takes one network round trip (20-150 ms, drawn per request) to come back; a
// launcher gives up at its 16th failure in a row, as the download job does. Requests are counted by
// the second (and by the tenth of a second, as a rate) in which they are sent. The mean is over the
// span from the first request to the last. Each policy runs with several seeds; the ratio of the
// backoff's peak to the fixed schedule's is given as median and range over the seeds. Every run is
// checked: each launcher is either served or has given up, and no request was sent while it waited.
//
// The pool's figures count its requests after being served too (the connections that follow the
// probe and the growth after it), which the one-connection policies never send.
//
// usage: bench_retry_stampede [--launchers N] [--rounds R] [--base-ms B] [--cap-ms C]
// (base and cap default to the product's; the others are for trying other constants)
#include "gamedata/download.h"
#include "gamedata/options.h"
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

constexpr double OUTAGE_S = 60.0;
constexpr double BIN_S = 1.0;
constexpr double FINE_BIN_S = 0.1;

enum class Meeting { Together, Arriving };
// Pool: the launcher's pool of connections under the same backoff. Connections lost together count
// as one failure; every retry is one request (a probe); each failure in a row drops a connection
// (down to one); once a probe is answered the connections it kept come back one at a time, and the
// pool then grows to 16 (the download's growth while the rate still rises), each new connection
// 5-15 s (uniform) after the last, as the download spaces them after a wait. A launcher that arrives sends
// its probe alone and the other three of its first four at once after the reply.
enum class Policy { Fixed, Backoff, Pool };
constexpr std::size_t POOL_MOST = 16;
constexpr std::size_t POOL_FIRST = 4;

struct Run {
    std::size_t requests = 0;
    std::size_t served = 0;
    std::size_t gave_up = 0;
    double peak_per_s = 0;      // busiest whole second
    double peak_fine_per_s = 0; // busiest tenth of a second, as a rate
    double mean_per_s = 0;
    double last_served_s = 0;
    bool consistent = true;
};

Run simulate(std::size_t launchers, Meeting meeting, Policy policy, unsigned seed, const Backoff& backoff) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_real_distribution<double> rtt(0.020, 0.150);
    const std::uint32_t give_up_at = MAX_RETRIES + 1;

    std::vector<double> sent; // times of every request
    sent.reserve(launchers * 8);
    Run run;
    for (std::size_t i = 0; i < launchers; ++i) {
        // The first failure: the lost connection (together) or the first request (arriving).
        double t = meeting == Meeting::Together ? 0.0 : unit(rng) * OUTAGE_S;
        if (meeting == Meeting::Arriving) {
            sent.push_back(t);
            t += rtt(rng);
            if (t >= OUTAGE_S) {
                ++run.served;
                run.last_served_s = std::max(run.last_served_s, t);
                if (policy == Policy::Pool) {
                    for (std::size_t k = 1; k < POOL_FIRST; ++k)
                        sent.push_back(t);
                    for (std::size_t n = POOL_FIRST, k = 1; n < POOL_MOST; ++n, ++k)
                        sent.push_back(t + static_cast<double>(k));
                }
                continue;
            }
        }
        std::uint32_t failures = 1;
        std::size_t pool = meeting == Meeting::Together ? POOL_MOST - 1 : POOL_FIRST;
        // The pool's requests after its probe was answered at `at`.
        auto pool_follows = [&](double at) {
            if (policy != Policy::Pool) return;
            for (std::size_t k = 1; k < pool; ++k) {
                at += 5.0 + 10.0 * unit(rng);
                sent.push_back(at);
            }
            for (std::size_t n = pool; n < POOL_MOST; ++n) {
                at += 5.0 + 10.0 * unit(rng);
                sent.push_back(at);
            }
        };
        for (;;) {
            if (failures >= give_up_at) {
                ++run.gave_up;
                break;
            }
            const double wait =
                policy == Policy::Fixed
                    ? 2.0
                    : static_cast<double>(backoff_delay(backoff, failures - 1, unit(rng)).count()) / 1000.0;
            if (wait < 0) run.consistent = false;
            t += wait;
            sent.push_back(t);
            t += rtt(rng);
            if (t >= OUTAGE_S) { // the host answers again
                ++run.served;
                run.last_served_s = std::max(run.last_served_s, t);
                pool_follows(t);
                break;
            }
            ++failures;
            pool = std::max<std::size_t>(1, pool - 1);
        }
    }
    run.requests = sent.size();
    if (run.served + run.gave_up != launchers) run.consistent = false;
    if (sent.empty()) return run;
    const auto [first, last] = std::minmax_element(sent.begin(), sent.end());
    const double span = std::max(BIN_S, *last - *first);
    auto peak_of = [&](double bin) {
        std::vector<std::size_t> counts(static_cast<std::size_t>(span / bin) + 2, 0);
        for (double s : sent)
            ++counts[static_cast<std::size_t>((s - *first) / bin)];
        return static_cast<double>(*std::max_element(counts.begin(), counts.end())) / bin;
    };
    run.peak_per_s = peak_of(BIN_S);
    run.peak_fine_per_s = peak_of(FINE_BIN_S);
    run.mean_per_s = static_cast<double>(sent.size()) / span;
    return run;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    std::size_t launchers = 100000;
    int rounds = 5;
    const GameDataOptions defaults;
    Backoff product{defaults.retry_pause, defaults.retry_cap};
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--launchers") == 0) launchers = std::strtoull(argv[i + 1], nullptr, 10);
        if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--base-ms") == 0)
            product.base = std::chrono::milliseconds(std::atoll(argv[i + 1]));
        if (std::strcmp(argv[i], "--cap-ms") == 0)
            product.cap = std::chrono::milliseconds(std::atoll(argv[i + 1]));
    }
    std::printf("%zu launchers, host down for %.0f s; backoff base %lld ms, cap %lld ms, full jitter; "
                "the old schedule: a fixed 2 s; both give up at failure %u in a row; %d seeds each\n",
                launchers, OUTAGE_S, static_cast<long long>(product.base.count()),
                static_cast<long long>(product.cap.count()), MAX_RETRIES + 1, rounds);
    bool ok = true;
    for (Meeting meeting : {Meeting::Together, Meeting::Arriving}) {
        std::printf("\n%s:\n", meeting == Meeting::Together ? "connections lost together at t = 0"
                                                            : "launchers arriving evenly during the outage");
        std::printf("  %-8s %9s %12s %14s %10s %9s %8s %8s %12s\n", "policy", "requests", "peak/s (1s)",
                    "peak/s (0.1s)", "mean/s", "peak/mean", "served", "gave up", "last served");
        std::vector<double> ratio_coarse, ratio_fine, backoff_peak_over_mean, pool_coarse, pool_fine;
        for (int r = 0; r < rounds; ++r) {
            // The order turns each round, so no policy always runs on a warm cache.
            const Policy all[3] = {Policy::Fixed, Policy::Backoff, Policy::Pool};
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
                std::printf("  %-8s %9zu %12.0f %14.0f %10.0f %9.2f %8zu %8zu %12s%s\n",
                            k == 0   ? "fixed"
                            : k == 1 ? "backoff"
                                     : "pool",
                            x.requests, x.peak_per_s, x.peak_fine_per_s, x.mean_per_s,
                            x.peak_per_s / x.mean_per_s, x.served, x.gave_up, last.c_str(),
                            x.consistent ? "" : "  INCONSISTENT");
            }
            ratio_coarse.push_back(runs[1].peak_per_s / runs[0].peak_per_s);
            ratio_fine.push_back(runs[1].peak_fine_per_s / runs[0].peak_fine_per_s);
            backoff_peak_over_mean.push_back(runs[1].peak_per_s / runs[1].mean_per_s);
            pool_coarse.push_back(runs[2].peak_per_s / runs[1].peak_per_s);
            pool_fine.push_back(runs[2].peak_fine_per_s / runs[1].peak_fine_per_s);
        }
        auto range = [](const std::vector<double>& v) {
            return std::make_pair(*std::min_element(v.begin(), v.end()),
                                  *std::max_element(v.begin(), v.end()));
        };
        const auto [c_lo, c_hi] = range(ratio_coarse);
        const auto [f_lo, f_hi] = range(ratio_fine);
        const auto [m_lo, m_hi] = range(backoff_peak_over_mean);
        std::printf(
            "  backoff peak / fixed peak: %.3f (range %.3f-%.3f) by the second, %.3f (range %.3f-%.3f) "
            "by the tenth\n",
            median(ratio_coarse), c_lo, c_hi, median(ratio_fine), f_lo, f_hi);
        std::printf("  backoff peak / its own mean: %.2f (range %.2f-%.2f); goal: within 3\n",
                    median(backoff_peak_over_mean), m_lo, m_hi);
        const auto [p_lo, p_hi] = range(pool_coarse);
        const auto [q_lo, q_hi] = range(pool_fine);
        std::printf(
            "  pool peak / one connection's (backoff) peak: %.3f (range %.3f-%.3f) by the second, %.3f "
            "(range %.3f-%.3f) by the tenth; goal: at most 1\n",
            median(pool_coarse), p_lo, p_hi, median(pool_fine), q_lo, q_hi);
    }
    if (!ok) std::printf("\nSOME RUNS WERE INCONSISTENT\n");
    return ok ? 0 : 1;
}
