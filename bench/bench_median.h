// The median of a bench's repeated timings: the middle one, or the mean of the two
// middle ones; 0 for none.
#pragma once

#include <algorithm>
#include <vector>

inline double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}
