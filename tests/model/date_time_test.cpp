/*
 * Checks timeFromReferenceDate, which turns stored seconds since 2001-01-01 into a system_clock
 * time. Values the clock can hold pass through, values past its range on either side land at fixed
 * years, NaN gives the reference date itself, and the order of stored numbers is kept.
 */
#include "model/date_time.h"

#include <cmath>
#include <ctime>
#include <limits>

#include <gtest/gtest.h>

namespace {

// Converts through time_t and gmtime_r so the year is read in UTC, whatever the local time zone
// is.
int utcYear(std::chrono::system_clock::time_point time) {
    const std::time_t t = std::chrono::system_clock::to_time_t(time);
    std::tm utc{};
    gmtime_r(&t, &utc);
    return utc.tm_year + 1900;
}

TEST(DateTime, StoredDatesOfAnySizeGiveTheNearestDateTheClockHolds) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double seconds;  // since 2001-01-01
        int minYear;
        int maxYear;
    };
    // -kReferenceDateOffset lands in 1970, so the offset is the number of seconds from 1970 to
    // 2001. 1e10, 1e300 and +inf all land in 2255, and -1e10 and -inf in 1684, rather than
    // wrapping around the clock's range.
    const Case cases[] = {
        {0, 2001, 2001},       {-kReferenceDateOffset, 1970, 1970},
        {8.0e9, 2254, 2254},    // within the clock's range: as it is
        {1.0e10, 2255, 2255},   // past 2262 once wrapped to 1677
        {1.0e300, 2255, 2255},  // far beyond any integer
        {inf, 2255, 2255},     {-1.0e10, 1684, 1684},
        {-inf, 1684, 1684},    {std::nan(""), 2001, 2001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        const int year = utcYear(timeFromReferenceDate(c.seconds));
        EXPECT_GE(year, c.minYear);
        EXPECT_LE(year, c.maxYear);
    }
    // Held dates still sort as the stored numbers do.
    EXPECT_LE(timeFromReferenceDate(8.0e9), timeFromReferenceDate(1.0e10));
    EXPECT_LE(timeFromReferenceDate(-1.0e10), timeFromReferenceDate(-kReferenceDateOffset));
    // A fractional value must survive the round trip exactly, because the result is compared with
    // EXPECT_EQ and not within a tolerance.
    EXPECT_EQ(secondsSinceReferenceDate(timeFromReferenceDate(12345.5)), 12345.5);
}

}  // namespace
