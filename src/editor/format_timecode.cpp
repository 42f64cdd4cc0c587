#include "editor/format_timecode.h"

#include <cmath>

QString formatTimecode(double t) {
    if (!std::isfinite(t) || t < 0) t = 0;
    t = std::min(t, 1e9);
    const long long whole = static_cast<long long>(std::trunc(t));
    const long long minutes = whole / 60;
    const long long seconds = whole - 60 * minutes;
    const long long frames = static_cast<long long>(std::trunc((t - std::trunc(t)) * 30));
    return QStringLiteral("%1:%2:%3")
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds, 2, 10, QLatin1Char('0'))
        .arg(frames, 2, 10, QLatin1Char('0'));
}
