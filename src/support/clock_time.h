// A time in seconds split into what a clock shows: whole minutes (not wrapped
// into hours), the second within the minute and the fraction of a second. Every
// place that shows a time as clock text starts from it, so each treats a time
// that is not a usable number the same way. Pure and callable from any thread.
#pragma once

#include <cmath>

struct ClockTime {
    long long minutes = 0;
    int seconds = 0;      // 0…59
    double fraction = 0;  // 0 ≤ fraction < 1

    bool operator==(const ClockTime&) const = default;
};

// A time that is not a finite number, is negative, or has 2^63 whole seconds or
// more (which no integer count of them can hold) reads as zero.
inline ClockTime clockTime(double seconds) {
    constexpr double kFirstTooLarge = 9223372036854775808.0;  // 2^63, exactly representable
    // Written so that NaN fails the test too.
    if (!(seconds >= 0 && seconds < kFirstTooLarge)) return {};
    const double whole = std::trunc(seconds);
    const auto total = static_cast<long long>(whole);
    return {total / 60, static_cast<int>(total % 60), seconds - whole};
}
