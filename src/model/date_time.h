// Dates as the stored files hold them: seconds since 2001-01-01 00:00:00 UTC,
// and the local-time stamp "yyyy-MM-dd_HH-mm-ss" used in folder and file names.
#pragma once

#include <chrono>
#include <string>

// Seconds between the Unix epoch and 2001-01-01 00:00:00 UTC.
inline constexpr double kReferenceDateOffset = 978307200.0;

double secondsSinceReferenceDate(std::chrono::system_clock::time_point time);
// Any number gives a time: one beyond the years 1684 to 2255 is held to the nearer
// of them, a NaN is the reference date.
std::chrono::system_clock::time_point timeFromReferenceDate(double seconds);
double referenceDateNow();

// "yyyy-MM-dd_HH-mm-ss" in the local time zone.
std::string fileNameTimestamp(std::chrono::system_clock::time_point time);
