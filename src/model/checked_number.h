// Bounds for numbers read from stored files: a record keeps what its file said,
// and hands its users a value they can divide by or allocate from.
#pragma once

#include <algorithm>
#include <cmath>

// value limited to lo…hi; a value that is not a number gives fallback.
inline double checkedNumber(double value, double lo, double hi, double fallback) {
    if (std::isnan(value)) return fallback;
    return std::clamp(value, lo, hi);
}
