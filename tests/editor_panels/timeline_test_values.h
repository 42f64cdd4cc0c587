// Keyframes and curve points for the timeline tests, in the few fields the
// timeline reads.
#pragma once

#include "model/zoom_keyframe.h"

namespace timeline_test {

inline ZoomKeyframe keyframe(double start, double end, double transition = 0) {
    ZoomKeyframe k;
    k.timestamp = start;
    k.endTime = end;
    k.transitionDuration = transition;
    k.rect = Rect(0, 0, 960, 540);
    return k;
}

inline ZoomCurvePoint point(double time, double level) {
    ZoomCurvePoint p;
    p.time = time;
    p.zoomLevel = level;
    return p;
}

}  // namespace timeline_test
