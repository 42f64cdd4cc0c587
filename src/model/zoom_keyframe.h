// A zoom keyframe: one span of the recording during which the view ramps into a
// rectangle of the screen video, holds (panning along waypoints, following a zoom
// curve) and ramps out. Held by the edit project and stored in project.json.
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "model/geometry.h"
#include "model/json_coding.h"
#include "model/uuid.h"

enum class EasingType { linear, easeIn, easeOut, easeInOut, spring };

// Stored strings in case order (also the order the inspector offers them).
inline constexpr EnumTable<EasingType, 5> kEasingTypeStrings{{
    {EasingType::linear, "Linear"},
    {EasingType::easeIn, "Ease In"},
    {EasingType::easeOut, "Ease Out"},
    {EasingType::easeInOut, "Ease In-Out"},
    {EasingType::spring, "Spring"},
}};

inline constexpr std::array<EasingType, 5> kAllEasingTypes{EasingType::linear, EasingType::easeIn, EasingType::easeOut,
                                                           EasingType::easeInOut, EasingType::spring};

std::string_view storedString(EasingType type);

// The easing curve at p; p is first clamped to [0, 1], a NaN counting as 1.
double apply(EasingType type, double p);

// A pan target: the point to centre on (video pixels, bottom-left origin) at `time`.
struct ZoomWaypoint {
    double time = 0;
    double centerX = 0;
    double centerY = 0;

    bool operator==(const ZoomWaypoint&) const = default;
};

// One point of a keyframe's zoom curve: factor 1 shows the full width, 2 half of it.
struct ZoomCurvePoint {
    Uuid id = Uuid::generate();
    double time = 0;
    double zoomLevel = 1;

    bool operator==(const ZoomCurvePoint&) const = default;
};

// The end time of a keyframe read from a file that had none.
inline constexpr double kZoomKeyframeNoEnd = -1;

struct ZoomKeyframe {
    Uuid id = Uuid::generate();
    double timestamp = 0;                 // start of the span, seconds
    double endTime = kZoomKeyframeNoEnd;  // end of the span (inclusive), seconds
    Rect rect;                            // target in video pixels, bottom-left origin
    std::vector<ZoomWaypoint> waypoints;
    std::vector<ZoomCurvePoint> zoomCurve;
    double transitionDuration = 0;  // length of each ramp, seconds
    EasingType easingType = EasingType::linear;

    bool operator==(const ZoomKeyframe&) const = default;
};

// The keyframes held to a video of `duration` seconds: start and end within
// [0, duration]; a keyframe that then spans no time (past the video's end,
// inverted, or at a time that is not a number) is left out. The others keep their
// order and everything else.
std::vector<ZoomKeyframe> keyframesHeldToMedia(const std::vector<ZoomKeyframe>& keyframes, double duration);

Json toJson(const ZoomWaypoint& waypoint);
// Reads the centre, or, when either centre key is absent, the centre of the legacy "rect".
ZoomWaypoint zoomWaypointFromJson(const Json& json);  // throws DecodingError
Json toJson(const ZoomCurvePoint& point);
ZoomCurvePoint zoomCurvePointFromJson(const Json& json);  // throws DecodingError
Json toJson(const ZoomKeyframe& keyframe);
ZoomKeyframe zoomKeyframeFromJson(const Json& json);  // throws DecodingError

template <>
inline ZoomWaypoint decodeValue<ZoomWaypoint>(const Json& v) {
    return zoomWaypointFromJson(v);
}
template <>
inline ZoomCurvePoint decodeValue<ZoomCurvePoint>(const Json& v) {
    return zoomCurvePointFromJson(v);
}
template <>
inline ZoomKeyframe decodeValue<ZoomKeyframe>(const Json& v) {
    return zoomKeyframeFromJson(v);
}
