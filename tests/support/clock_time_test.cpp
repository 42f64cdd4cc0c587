// The split of a time into a clock's parts, including the times no clock can show.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/clock_time.h"

// Checks that clockTime splits seconds into whole minutes, seconds under 60 and a fraction, and
// that it reads any time it cannot show as all zeros: negative times (even -0.0 and -1e-300), not
// a number, either infinity, and 2^63 seconds or more. Each case carries its name into the failure
// message.
TEST(ClockTime, SplitsMinutesSecondsAndFractionAndReadsUnusableTimesAsZero) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        double seconds;
        ClockTime expected;
    };
    const Case cases[] = {
        {"zero", 0, {0, 0, 0}},
        {"under a second", 0.75, {0, 0, 0.75}},
        {"under a minute", 59.5, {0, 59, 0.5}},
        {"a minute", 60, {1, 0, 0}},
        {"minutes are not wrapped into hours", 3725.25, {62, 5, 0.25}},
        {"the largest whole count", 9.2e18, {153333333333333333, 20, 0}},
        {"2^63 seconds", 9223372036854775808.0, {}},
        {"huge", 1e300, {}},
        {"the largest double", std::numeric_limits<double>::max(), {}},
        {"negative", -3.5, {}},
        {"negative zero", -0.0, {}},
        {"tiny negative", -1e-300, {}},
        {"not a number", std::nan(""), {}},
        {"infinity", inf, {}},
        {"minus infinity", -inf, {}},
    };
    // Whole parts are compared exactly and the fraction to within a few units in the last place;
    // e.g. 3725.25 s is 62 × 60 + 5 s with 0.25 left, and 9.2e18 s is 153333333333333333 × 60 + 20
    // s.
    for (const Case& c : cases) {
        const ClockTime t = clockTime(c.seconds);
        EXPECT_EQ(t.minutes, c.expected.minutes) << c.name;
        EXPECT_EQ(t.seconds, c.expected.seconds) << c.name;
        EXPECT_DOUBLE_EQ(t.fraction, c.expected.fraction) << c.name;
    }
}

TEST(ClockTime, TheFractionStaysBelowOneSecond) {
    // These times sit just under a second or a minute, where rounding could carry the fraction up
    // to 1 or the seconds up to 60.
    for (double seconds : {0.999999999, 59.99, 599.99, 1e9 + 0.5, 4503.999999}) {
        const ClockTime t = clockTime(seconds);
        EXPECT_GE(t.fraction, 0) << seconds;
        EXPECT_LT(t.fraction, 1) << seconds;
        EXPECT_GE(t.seconds, 0) << seconds;
        EXPECT_LT(t.seconds, 60) << seconds;
    }
}
