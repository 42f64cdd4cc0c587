#include "export/output_remapping.h"

#include <utility>

#include "export/output_clock.h"

std::vector<ZoomKeyframe> remapKeyframes(const std::vector<ZoomKeyframe>& keyframes, const TrimState& trim,
                                         double sourceDuration) {
    const OutputClock clock(trim, sourceDuration);
    std::vector<ZoomKeyframe> result;
    for (const ZoomKeyframe& keyframe : keyframes) {
        // The part of the keyframe that is kept: an end in a cut, before the in point
        // or past the out point closes up to the kept time beside it, as the editor
        // plays it. A keyframe with no kept time at all goes.
        const double start = clock.closedUpTime(keyframe.timestamp);
        const double end = clock.closedUpTime(keyframe.endTime);
        if (!(end > start) && !clock.outputTime(keyframe.timestamp)) {
            continue;
        }
        ZoomKeyframe mapped = keyframe;
        mapped.timestamp = start;
        mapped.endTime = end;
        mapped.zoomCurve = clock.outputTimed(keyframe.zoomCurve);
        mapped.waypoints = clock.outputTimed(keyframe.waypoints);
        result.push_back(std::move(mapped));
    }
    return result;
}

std::vector<CursorEvent> remapEvents(const std::vector<CursorEvent>& events, const TrimState& trim,
                                     double sourceDuration) {
    const OutputClock clock(trim, sourceDuration);
    std::vector<CursorEvent> result;
    result.reserve(events.size());
    for (const CursorEvent& event : events) {
        if (const auto t = clock.outputTime(event.timestamp)) {
            CursorEvent e = event;
            e.timestamp = *t;
            result.push_back(std::move(e));
        }
    }
    return result;
}
