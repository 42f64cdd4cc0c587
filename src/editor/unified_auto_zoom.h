// UnifiedAutoZoom: turns a recording's input events into zoom keyframes. It finds
// bursts of clicks, scrolls and key presses separated by quiet gaps, joins bursts
// close in time and place into regions, and emits one keyframe per region with a
// zoom from the intensity, a lead-in and post-roll, and pan waypoints following
// the cursor. Pure computation on values; callable from any thread.
#pragma once

#include <optional>
#include <vector>

#include "model/cursor_event.h"
#include "model/zoom_keyframe.h"

namespace UnifiedAutoZoom {

// An input event in video pixels, origin bottom-left.
struct InteractionEvent {
    double timestamp = 0;
    double x = 0;
    double y = 0;
    CursorEventType type = CursorEventType::move;
    bool operator==(const InteractionEvent&) const = default;
};

struct ActivitySegment {
    double startTime = 0;
    double endTime = 0;
    double focalX = 0;
    double focalY = 0;
    bool operator==(const ActivitySegment&) const = default;
};

struct FocalPoint {
    double time = 0;
    double x = 0;
    double y = 0;
    bool operator==(const FocalPoint&) const = default;
};

struct ZoomRegion {
    double startTime = 0;
    double endTime = 0;
    std::vector<FocalPoint> focalPoints;
    double primaryFocalX = 0;
    double primaryFocalY = 0;
    bool operator==(const ZoomRegion&) const = default;
};

// The tuning values of an intensity a (not clamped).
struct Tuning {
    double splitGap, typingGap, regionJoinGap, viewportDivisor, leadIn, postRoll, transition, waypointInterval;
    static constexpr int kShortestTypingRun = 3;
    static constexpr double kOverlapTolerance = 0.05;
    static constexpr double kJoinDistanceFactor = 0.6;      // × viewport width
    static constexpr double kWaypointDistanceFactor = 0.3;  // × viewport width
};
Tuning tuning(double aggressiveness);

// `events` must be in time order. Positions become video pixels: (x·scale, videoHeight − y·scale).
std::vector<ActivitySegment> detectActivitySegments(const std::vector<CursorEvent>& events, double scale,
                                                    double videoHeight, double aggressiveness);
std::optional<ActivitySegment> analyzeSegment(const std::vector<InteractionEvent>& events);
std::vector<ZoomRegion> mergeIntoRegions(const std::vector<ActivitySegment>& segments, double viewportWidth,
                                         double aggressiveness);
// What keyframes are placed in: the video and its output crop, in video pixels.
struct KeyframeCanvas {
    double scale = 1;  // video pixels per event point
    double videoWidth = 0;
    double videoHeight = 0;
    double cropWidth = 0;
    double cropHeight = 0;
    double duration = 0;  // seconds; every keyframe ends by it
    bool operator==(const KeyframeCanvas&) const = default;
};
// `events` must be the same time-ordered list handed to detectActivitySegments.
// A region that would span no time gives no keyframe.
std::vector<ZoomKeyframe> emitKeyframes(const std::vector<ZoomRegion>& regions, const std::vector<CursorEvent>& events,
                                        const KeyframeCanvas& canvas, double aggressiveness);

}  // namespace UnifiedAutoZoom
