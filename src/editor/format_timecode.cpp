#include "editor/format_timecode.h"

#include "support/clock_time.h"

QString formatTimecode(double seconds) {
    const ClockTime t = clockTime(seconds);
    const int frames = static_cast<int>(t.fraction * 30);
    return QString::asprintf("%02lld:%02d:%02d", t.minutes, t.seconds, frames);
}
