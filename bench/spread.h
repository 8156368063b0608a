#pragma once
// The median and range of a bench's per-round figures.
#include <algorithm>
#include <vector>

namespace launcher::bench {

struct Spread {
    double median = 0, low = 0, high = 0;
};

inline Spread spread_of(std::vector<double> values) {
    Spread s;
    if (values.empty()) return s;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    s.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    s.low = values.front();
    s.high = values.back();
    return s;
}

} // namespace launcher::bench
