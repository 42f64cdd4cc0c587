#include "editor/unified_auto_zoom.h"

#include <algorithm>
#include <cmath>

namespace UnifiedAutoZoom {

namespace {

// The weight of an event type in a segment's focus; 0 for types that do not count.
double weight(CursorEventType type) {
    switch (type) {
    case CursorEventType::leftClick:
    case CursorEventType::rightClick:
    case CursorEventType::leftMouseDown: return 3;
    case CursorEventType::scroll:
    case CursorEventType::keyDown: return 1;
    case CursorEventType::move:
    case CursorEventType::leftMouseUp: return 0;
    }
    return 0;
}

bool counts(CursorEventType type) { return weight(type) > 0; }

double distance(double x0, double y0, double x1, double y1) {
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

Tuning tuning(double a) {
    Tuning t{};
    t.splitGap = 2.5 - 1.3 * a;
    t.typingGap = 0.8;
    t.regionJoinGap = 3.0 - 1.5 * a;
    t.viewportDivisor = 1.7 * a + 1.3;
    t.leadIn = 0.8 - 0.4 * a;
    t.postRoll = 1.5 - 0.7 * a;
    t.transition = std::max(t.leadIn, t.postRoll);
    t.waypointInterval = 0.6 - 0.3 * a;
    return t;
}

std::vector<ActivitySegment> detectActivitySegments(const std::vector<CursorEvent>& events, double scale,
                                                    double videoHeight, double aggressiveness) {
    const Tuning t = tuning(aggressiveness);
    std::vector<InteractionEvent> kept;
    for (const CursorEvent& e : events) {
        if (!counts(e.eventType)) continue;
        kept.push_back({e.timestamp, e.x * scale, videoHeight - e.y * scale, e.eventType});
    }
    std::vector<ActivitySegment> segments;
    if (kept.empty()) return segments;
    auto analyzeRange = [&](size_t from, size_t to) {  // [from, to)
        std::vector<InteractionEvent> part(kept.begin() + std::ptrdiff_t(from), kept.begin() + std::ptrdiff_t(to));
        if (auto segment = analyzeSegment(part)) segments.push_back(*segment);
    };
    size_t start = 0;
    for (size_t i = 1; i < kept.size(); ++i) {
        if (kept[i].timestamp - kept[i - 1].timestamp > t.splitGap) {
            analyzeRange(start, i);
            start = i;
        }
    }
    analyzeRange(start, kept.size());
    return segments;
}

std::optional<ActivitySegment> analyzeSegment(const std::vector<InteractionEvent>& events) {
    if (events.empty()) return std::nullopt;
    constexpr double kTypingGap = 0.8;

    std::vector<size_t> presses;
    for (size_t i = 0; i < events.size(); ++i)
        if (events[i].type == CursorEventType::keyDown) presses.push_back(i);

    struct TypingPoint {
        double x, y, weight;
    };
    std::vector<TypingPoint> typingPoints;
    std::vector<bool> consumed(events.size(), false);
    if (presses.size() >= size_t(Tuning::kShortestTypingRun)) {
        size_t runStart = 0;
        auto closeRun = [&](size_t runEnd) {  // presses[runStart, runEnd)
            const size_t length = runEnd - runStart;
            if (length < size_t(Tuning::kShortestTypingRun)) return;
            const InteractionEvent& first = events[presses[runStart]];
            typingPoints.push_back({first.x, first.y, double(length)});
            for (size_t k = runStart; k < runEnd; ++k) consumed[presses[k]] = true;
        };
        for (size_t k = 1; k < presses.size(); ++k) {
            if (events[presses[k]].timestamp - events[presses[k - 1]].timestamp > kTypingGap) {
                closeRun(k);
                runStart = k;
            }
        }
        closeRun(presses.size());
    }

    double sumX = 0, sumY = 0, total = 0;
    for (size_t i = 0; i < events.size(); ++i) {
        if (consumed[i]) continue;
        const double w = weight(events[i].type);
        if (w <= 0) continue;
        sumX += w * events[i].x;
        sumY += w * events[i].y;
        total += w;
    }
    for (const TypingPoint& p : typingPoints) {
        sumX += p.weight * p.x;
        sumY += p.weight * p.y;
        total += p.weight;
    }
    if (!(total > 0)) return std::nullopt;
    return ActivitySegment{events.front().timestamp, events.back().timestamp, sumX / total, sumY / total};
}

std::vector<ZoomRegion> mergeIntoRegions(const std::vector<ActivitySegment>& segments, double viewportWidth,
                                         double aggressiveness) {
    const Tuning t = tuning(aggressiveness);
    const double joinDistance = Tuning::kJoinDistanceFactor * viewportWidth;
    std::vector<ZoomRegion> regions;
    for (const ActivitySegment& s : segments) {
        const FocalPoint point{(s.startTime + s.endTime) / 2, s.focalX, s.focalY};
        if (!regions.empty()) {
            ZoomRegion& last = regions.back();
            if (s.startTime - last.endTime < t.regionJoinGap &&
                distance(s.focalX, s.focalY, last.primaryFocalX, last.primaryFocalY) < joinDistance) {
                last.focalPoints.push_back(point);
                last.endTime = s.endTime;
                double sumX = 0, sumY = 0;
                for (const FocalPoint& p : last.focalPoints) {
                    sumX += p.x;
                    sumY += p.y;
                }
                last.primaryFocalX = sumX / double(last.focalPoints.size());
                last.primaryFocalY = sumY / double(last.focalPoints.size());
                continue;
            }
        }
        regions.push_back(ZoomRegion{s.startTime, s.endTime, {point}, s.focalX, s.focalY});
    }
    return regions;
}

namespace {

// The zoomed viewport: its size and the centres that keep it inside the video.
struct ZoomViewport {
    double width = 0;
    double height = 0;
    double videoWidth = 0;
    double videoHeight = 0;

    // The lower bound wins when the bounds cross.
    double clampX(double x) const { return std::max(width / 2, std::min(x, videoWidth - width / 2)); }
    double clampY(double y) const { return std::max(height / 2, std::min(y, videoHeight - height / 2)); }
};

// Pan waypoints following the cursor from the region's start to its post-roll: a
// waypoint where the cursor has moved far enough from the last one, long enough after it.
std::vector<ZoomWaypoint> followCursor(const ZoomRegion& region, double fx, double fy,
                                       const std::vector<CursorEvent>& events, const KeyframeCanvas& canvas,
                                       const ZoomViewport& viewport, const Tuning& t) {
    const double waypointDistance = Tuning::kWaypointDistanceFactor * viewport.width;
    std::vector<ZoomWaypoint> waypoints;
    double refX = fx, refY = fy, refTime = region.startTime;
    const double walkEnd = region.endTime + t.postRoll;
    // The events are in time order, so the walk starts at the first event at or
    // after the region's start.
    auto it = std::lower_bound(events.begin(), events.end(), region.startTime,
                               [](const CursorEvent& e, double time) { return e.timestamp < time; });
    for (; it != events.end() && it->timestamp <= walkEnd; ++it) {
        const double px = it->x * canvas.scale;
        const double py = canvas.videoHeight - it->y * canvas.scale;
        if (distance(px, py, refX, refY) > waypointDistance && it->timestamp - refTime > t.waypointInterval) {
            waypoints.push_back({it->timestamp, viewport.clampX(px), viewport.clampY(py)});
            refX = px;
            refY = py;
            refTime = it->timestamp;
        }
    }
    return waypoints;
}

// The keyframe of region r: from its lead-in to twice its post-roll (once when that
// would run into the next region's lead-in), centred on its first focal point, with
// a zoom curve that ramps in and out over the transition (over half the span when
// the span is shorter than both ramps). None when it spans no time.
std::optional<ZoomKeyframe> keyframeForRegion(const std::vector<ZoomRegion>& regions, std::size_t r,
                                              const std::vector<CursorEvent>& events, const KeyframeCanvas& canvas,
                                              const ZoomViewport& viewport, const Tuning& t) {
    const ZoomRegion& region = regions[r];
    const double start = std::max(region.startTime - t.leadIn, 0.0);
    double end = std::min(region.endTime + 2 * t.postRoll, canvas.duration);
    if (r + 1 < regions.size()) {
        const double nextStart = std::max(regions[r + 1].startTime - t.leadIn, 0.0);
        if (end > nextStart) end = std::min(region.endTime + t.postRoll, canvas.duration);
    }
    // A region at the very end (or one fed events past it) spans nothing.
    if (!(end > start)) return std::nullopt;

    const double fx = region.focalPoints.empty() ? region.primaryFocalX : region.focalPoints.front().x;
    const double fy = region.focalPoints.empty() ? region.primaryFocalY : region.focalPoints.front().y;
    const double cx = viewport.clampX(fx);
    const double cy = viewport.clampY(fy);
    const double zoom = canvas.videoWidth / viewport.width;

    // The curve holds the zoom between the ramps. A keyframe shorter than its two
    // ramps (cut short by the end of the video or by the next region) ramps over
    // half its span each way, as the crop evaluation does, so both points stay
    // inside the span and in time order: they meet in its middle.
    const double ramp = std::min(t.transition, (end - start) / 2);
    ZoomCurvePoint rampIn;
    rampIn.time = start + ramp;
    rampIn.zoomLevel = zoom;
    ZoomCurvePoint rampOut;
    rampOut.time = end - ramp;
    rampOut.zoomLevel = zoom;

    ZoomKeyframe keyframe;
    keyframe.timestamp = start;
    keyframe.endTime = end;
    keyframe.rect = Rect(cx - viewport.width / 2, cy - viewport.height / 2, viewport.width, viewport.height);
    keyframe.waypoints = followCursor(region, fx, fy, events, canvas, viewport, t);
    keyframe.zoomCurve = {rampIn, rampOut};
    keyframe.transitionDuration = t.transition;
    keyframe.easingType = EasingType::easeInOut;
    return keyframe;
}

// Keyframes in time order, each one that starts within the overlap tolerance of the
// one before folded into it (span, waypoints and zoom curve).
std::vector<ZoomKeyframe> mergeOverlappingKeyframes(std::vector<ZoomKeyframe> keyframes) {
    std::stable_sort(keyframes.begin(), keyframes.end(),
                     [](const ZoomKeyframe& a, const ZoomKeyframe& b) { return a.timestamp < b.timestamp; });
    std::vector<ZoomKeyframe> merged;
    for (ZoomKeyframe& k : keyframes) {
        if (!merged.empty() && k.timestamp < merged.back().endTime + Tuning::kOverlapTolerance) {
            ZoomKeyframe& last = merged.back();
            last.endTime = std::max(last.endTime, k.endTime);
            last.waypoints.insert(last.waypoints.end(), k.waypoints.begin(), k.waypoints.end());
            // Waypoints in time order: the crop pans between neighbours in the list,
            // so an unsorted list would jump back to the rectangle's centre.
            std::stable_sort(last.waypoints.begin(), last.waypoints.end(),
                             [](const ZoomWaypoint& a, const ZoomWaypoint& b) { return a.time < b.time; });
            last.zoomCurve.insert(last.zoomCurve.end(), k.zoomCurve.begin(), k.zoomCurve.end());
            std::stable_sort(last.zoomCurve.begin(), last.zoomCurve.end(),
                             [](const ZoomCurvePoint& a, const ZoomCurvePoint& b) { return a.time < b.time; });
            continue;
        }
        merged.push_back(std::move(k));
    }
    return merged;
}

}  // namespace

std::vector<ZoomKeyframe> emitKeyframes(const std::vector<ZoomRegion>& regions, const std::vector<CursorEvent>& events,
                                        const KeyframeCanvas& canvas, double aggressiveness) {
    const Tuning t = tuning(aggressiveness);
    const ZoomViewport viewport{canvas.cropWidth / t.viewportDivisor, canvas.cropHeight / t.viewportDivisor,
                                canvas.videoWidth, canvas.videoHeight};
    std::vector<ZoomKeyframe> emitted;
    emitted.reserve(regions.size());
    for (std::size_t r = 0; r < regions.size(); ++r) {
        if (auto keyframe = keyframeForRegion(regions, r, events, canvas, viewport, t))
            emitted.push_back(std::move(*keyframe));
    }
    return mergeOverlappingKeyframes(std::move(emitted));
}

}  // namespace UnifiedAutoZoom
