/*
 * Wraps timecodeText's result in a QString for the Qt views.
 */
#include "editor/format_timecode.h"

#include "support/clock_time.h"

QString formatTimecode(double seconds) { return QString::fromStdString(timecodeText(seconds)); }
