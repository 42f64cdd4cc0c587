// The field tables of a zoom keyframe and of its waypoints and curve points as
// project.json stores them; their readers and writers use them, and so may any
// reader that needs their keys. A waypoint is read by zoomWaypointFromJson, which
// also takes the legacy "rect" that the table does not name.
#pragma once

#include "model/field_table.h"
#include "model/zoom_keyframe.h"

inline constexpr auto kWaypointFields =
    fieldTable(field("time", &ZoomWaypoint::time), field("centerX", &ZoomWaypoint::centerX),
               field("centerY", &ZoomWaypoint::centerY));

inline constexpr auto kCurvePointFields =
    fieldTable(field("id", &ZoomCurvePoint::id), field("time", &ZoomCurvePoint::time),
               field("zoomLevel", &ZoomCurvePoint::zoomLevel));

// Files from before spans had ends, waypoints or curves read without them.
inline constexpr auto kKeyframeFields = fieldTable(
    field("id", &ZoomKeyframe::id), field("timestamp", &ZoomKeyframe::timestamp),
    field("endTime", &ZoomKeyframe::endTime).optional(), field("rect", &ZoomKeyframe::rect),
    field("waypoints", &ZoomKeyframe::waypoints).optional(), field("zoomCurve", &ZoomKeyframe::zoomCurve).optional(),
    field("transitionDuration", &ZoomKeyframe::transitionDuration),
    field("easingType", &ZoomKeyframe::easingType, kEasingTypeStrings));
