// formatTimecode: a time as "MM:SS:FF", minutes unwrapped, frames at a fixed 30 a
// second whatever the recording's rate. Used by the transport bar and the
// inspector's keyframe header.
#pragma once

#include <QString>

// 65.5 → "01:05:15", 3725.9 → "62:05:27". A time that clockTime reads as zero
// (not a finite number, negative, or too large) shows as "00:00:00".
QString formatTimecode(double seconds);
