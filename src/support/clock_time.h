// A time in seconds split into what a clock shows: whole minutes (not wrapped
// into hours), the second within the minute and the fraction of a second. Every
// place that shows a time as clock text starts from it, so each treats a time
// that is not a usable number the same way. Pure and callable from any thread.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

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

// Every clock text the program shows, side by side, each from clockTime (so a
// time that is not a usable number shows as zero everywhere). Minutes are not
// wrapped into hours unless the text says so.
namespace clock_text_detail {
template <typename... Args>
std::string format(const char* pattern, Args... args) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, args...);
    return text;
}
}  // namespace clock_text_detail

// The editor's transport: "MM:SS:FF", frames at a fixed 30 a second (65.5 → "01:05:15").
inline std::string timecodeText(double seconds) {
    const ClockTime t = clockTime(seconds);
    return clock_text_detail::format("%02lld:%02d:%02d", t.minutes, t.seconds, static_cast<int>(t.fraction * 30));
}

// A recording's length on its library card: "M:SS" (75 → "1:15").
inline std::string durationText(double seconds) {
    const ClockTime t = clockTime(seconds);
    return clock_text_detail::format("%lld:%02d", t.minutes, t.seconds);
}

// The recording's time beside the tray icon: " MM:SS", with its leading space.
inline std::string statusTitleText(double seconds) {
    const ClockTime t = clockTime(seconds);
    return clock_text_detail::format(" %02lld:%02d", t.minutes, t.seconds);
}

// How much of a failed recording was kept: "M:SS", or "H:MM:SS" from an hour on.
inline std::string keptLengthText(double seconds) {
    const ClockTime t = clockTime(seconds);
    if (t.minutes >= 60)
        return clock_text_detail::format("%lld:%02lld:%02d", t.minutes / 60, t.minutes % 60, t.seconds);
    return clock_text_detail::format("%lld:%02d", t.minutes, t.seconds);
}

// The recording screen's running time: "MM:SS.t" (6000 s → "100:00.0").
inline std::string elapsedText(double seconds) {
    const ClockTime t = clockTime(seconds);
    return clock_text_detail::format("%02lld:%02d.%d", t.minutes, t.seconds, static_cast<int>(t.fraction * 10));
}

// A label of the timeline's ruler: "Ns" under a minute, "M:SS" from there.
inline std::string rulerLabelText(double seconds) {
    const ClockTime t = clockTime(seconds);
    if (t.minutes == 0) return clock_text_detail::format("%ds", t.seconds);
    return clock_text_detail::format("%lld:%02d", t.minutes, t.seconds);
}

// A moment of a movie named in a message: "M:SS.hh" (6.08 → "0:06.08").
inline std::string movieTimeText(double seconds) {
    // A hundred-millionth added: a time written to two places reads back as written.
    const ClockTime t = clockTime(seconds + 1e-8);
    const int hundredths = std::min(99, static_cast<int>(std::floor(t.fraction * 100)));
    return clock_text_detail::format("%lld:%02d.%02d", t.minutes, t.seconds, hundredths);
}

// The export's estimate of the time left: "~Ns left" under a minute, "~Mm Ss left" from there.
inline std::string timeLeftText(double seconds) {
    const ClockTime t = clockTime(seconds);
    if (t.minutes == 0) return clock_text_detail::format("~%ds left", t.seconds);
    return clock_text_detail::format("~%lldm %ds left", t.minutes, t.seconds);
}
