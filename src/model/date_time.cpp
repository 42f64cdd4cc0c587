#include "model/date_time.h"

#include <algorithm>
#include <cmath>
#include <ctime>

double secondsSinceReferenceDate(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    return duration<double>(time.time_since_epoch()).count() - kReferenceDateOffset;
}

std::chrono::system_clock::time_point timeFromReferenceDate(double seconds) {
    using namespace std::chrono;
    // The clock counts nanoseconds in 64 bits, about 292 years either side of 1970:
    // a date from a file is held well within that (a NaN is the reference date),
    // so a far one shows as the nearest date the clock holds instead of wrapping.
    constexpr double kLimit = 9.0e9;  // seconds from 1970: the years 1684 to 2255
    const double unixSeconds =
        std::isnan(seconds) ? kReferenceDateOffset : std::clamp(seconds + kReferenceDateOffset, -kLimit, kLimit);
    return system_clock::time_point(duration_cast<system_clock::duration>(duration<double>(unixSeconds)));
}

double referenceDateNow() { return secondsSinceReferenceDate(std::chrono::system_clock::now()); }

std::string fileNameTimestamp(std::chrono::system_clock::time_point time) {
    std::time_t t = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d_%H-%M-%S", &local);
    return text;
}
