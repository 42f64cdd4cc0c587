#include "model/zoom_keyframe.h"

#include <algorithm>
#include <cmath>

#include "model/zoom_keyframe_fields.h"

std::string_view storedString(EasingType type) { return enumString(type, kEasingTypeStrings); }

double apply(EasingType type, double p) {
    // min(p, 1), a NaN taking the other operand (1); then negatives to 0.
    p = p < 1 ? p : 1;
    p = p >= 0 ? p : 0;
    switch (type) {
    case EasingType::linear: return p;
    case EasingType::easeIn: return p * p * p;
    case EasingType::easeOut: {
        double q = 1 - p;
        return 1 - q * q * q;
    }
    case EasingType::easeInOut: return p * p * p * (p * (6 * p - 15) + 10);
    case EasingType::spring: return 1 - std::exp(-6 * p) * std::cos(4.71238898038469 * p);
    }
    return p;
}

Json toJson(const ZoomWaypoint& waypoint) { return kWaypointFields.write(waypoint); }

// Not through the table: a waypoint without both centre keys takes its centre from the legacy rectangle.
ZoomWaypoint zoomWaypointFromJson(const Json& json) {
    ZoomWaypoint waypoint;
    waypoint.time = read<double>(json, "time");
    std::optional<double> centerX = readOptional<double>(json, "centerX");
    std::optional<double> centerY;
    if (centerX) centerY = readOptional<double>(json, "centerY");
    if (centerX && centerY) {
        waypoint.centerX = *centerX;
        waypoint.centerY = *centerY;
    } else {
        // Older files stored a rectangle; its centre is the waypoint's centre, finite
        // however near the ends of the doubles the rectangle lies (midX, midY).
        Rect legacy = read<Rect>(json, "rect");
        waypoint.centerX = legacy.midX();
        waypoint.centerY = legacy.midY();
    }
    return waypoint;
}

Json toJson(const ZoomCurvePoint& point) { return kCurvePointFields.write(point); }

ZoomCurvePoint zoomCurvePointFromJson(const Json& json) { return kCurvePointFields.read(json); }

Json toJson(const ZoomKeyframe& keyframe) { return kKeyframeFields.write(keyframe); }

ZoomKeyframe zoomKeyframeFromJson(const Json& json) { return kKeyframeFields.read(json); }

std::vector<ZoomKeyframe> keyframesHeldToMedia(const std::vector<ZoomKeyframe>& keyframes, double duration) {
    const double limit = std::isfinite(duration) && duration > 0 ? duration : 0;
    std::vector<ZoomKeyframe> held;
    held.reserve(keyframes.size());
    for (const ZoomKeyframe& keyframe : keyframes) {
        if (std::isnan(keyframe.timestamp) || std::isnan(keyframe.endTime)) continue;
        const double start = std::clamp(keyframe.timestamp, 0.0, limit);
        const double end = std::clamp(keyframe.endTime, 0.0, limit);
        if (!(start < end)) continue;
        ZoomKeyframe k = keyframe;
        k.timestamp = start;
        k.endTime = end;
        held.push_back(std::move(k));
    }
    return held;
}
