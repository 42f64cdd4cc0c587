#include "model/date_time.h"

#include <cmath>
#include <ctime>

double secondsSinceReferenceDate(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    return duration<double>(time.time_since_epoch()).count() - kReferenceDateOffset;
}

std::chrono::system_clock::time_point timeFromReferenceDate(double seconds) {
    using namespace std::chrono;
    return system_clock::time_point(
        duration_cast<system_clock::duration>(duration<double>(seconds + kReferenceDateOffset)));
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
