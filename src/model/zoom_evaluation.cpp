#include "model/zoom_evaluation.h"

#include <algorithm>
#include <cmath>

namespace {

// Ascending order with NaN after every number, so sorting never meets an
// inconsistent comparison (a NaN time matches no test of the evaluation anyway).
bool lessWithNanLast(double a, double b) { return !std::isnan(a) && (std::isnan(b) || a < b); }

// 1 unless v < 1; v when v >= 0; else 0. A NaN therefore clamps to 1.
double clampUnit(double v) {
    if (!(v < 1)) return 1;
    return v >= 0 ? v : 0;
}

// Smootherstep: 0 at 0 and 1 at 1 with flat first and second derivatives at both ends.
double smootherstep(double s) { return s * s * s * (s * (6 * s - 15) + 10); }

// from + (to - from)·f for f in 0…1. Where the difference overflows (ends of
// opposite signs near the largest doubles), the weighted sum, which cannot.
double mixNumbers(double from, double to, double f) {
    const double v = from + (to - from) * f;
    return std::isfinite(v) ? v : from * (1 - f) + to * f;
}

Point mix(Point from, Point to, double f) { return {mixNumbers(from.x, to.x, f), mixNumbers(from.y, to.y, f)}; }

// How far t lies from `from` towards `to`, held to 0…1: a span of no length (or a
// NaN) gives 1, and a span too long for a double is measured in halves.
double fractionOfSpan(double t, double from, double to) {
    double q = (t - from) / (to - from);
    if (!std::isfinite(to - from)) q = (t / 2 - from / 2) / (to / 2 - from / 2);
    return clampUnit(q);
}

// A stable, ascending copy by `key`; the input is used as it is when already in order
// (the editor keeps its lists sorted), which the stable sort would leave unchanged.
template <typename T, typename Key>
std::vector<const T*> sortedView(const std::vector<T>& list, Key key) {
    std::vector<const T*> view;
    view.reserve(list.size());
    for (const T& element : list) view.push_back(&element);
    auto less = [&](const T* a, const T* b) { return lessWithNanLast(key(*a), key(*b)); };
    if (!std::is_sorted(view.begin(), view.end(), less)) std::stable_sort(view.begin(), view.end(), less);
    return view;
}

}  // namespace

double zoomLevelForWidth(double rectWidth, double videoWidth) {
    return rectWidth > 0 ? videoWidth / std::max(rectWidth, 1.0) : 1;
}

double zoomLevel(const ZoomKeyframe& keyframe, double t, double videoWidth) {
    if (keyframe.zoomCurve.empty()) return zoomLevelForWidth(keyframe.rect.width(), videoWidth);
    auto curve = sortedView(keyframe.zoomCurve, [](const ZoomCurvePoint& p) { return p.time; });
    const ZoomCurvePoint& first = *curve.front();
    const ZoomCurvePoint& last = *curve.back();
    if (first.time >= t) return first.zoomLevel;
    if (last.time <= t) return last.zoomLevel;
    for (std::size_t i = 0; i + 1 < curve.size(); ++i) {
        const ZoomCurvePoint& a = *curve[i];
        const ZoomCurvePoint& b = *curve[i + 1];
        if (a.time <= t && b.time >= t) return mixNumbers(a.zoomLevel, b.zoomLevel, fractionOfSpan(t, a.time, b.time));
    }
    return first.zoomLevel;
}

Point center(const ZoomKeyframe& keyframe, double t) {
    Point rectCenter{keyframe.rect.midX(), keyframe.rect.midY()};
    const auto& waypoints = keyframe.waypoints;
    if (waypoints.empty()) return rectCenter;

    const ZoomWaypoint& first = waypoints.front();
    const ZoomWaypoint& last = waypoints.back();
    if (first.time >= t) {
        double lead = first.time - keyframe.timestamp;
        Point target{first.centerX, first.centerY};
        if (lead > 0) return mix(rectCenter, target, smootherstep(fractionOfSpan(t, keyframe.timestamp, first.time)));
        return target;
    }
    if (last.time <= t) return {last.centerX, last.centerY};
    for (std::size_t i = 0; i + 1 < waypoints.size(); ++i) {
        const ZoomWaypoint& a = waypoints[i];
        const ZoomWaypoint& b = waypoints[i + 1];
        if (a.time <= t && b.time >= t) {
            return mix({a.centerX, a.centerY}, {b.centerX, b.centerY}, smootherstep(fractionOfSpan(t, a.time, b.time)));
        }
    }
    return rectCenter;
}

Rect cropRect(const std::vector<ZoomKeyframe>& keyframes, double t, double videoWidth, double videoHeight,
              double outputAspect) {
    const double W = videoWidth;
    const double H = videoHeight;
    const Rect fullFrame(0, 0, W, H);
    if (keyframes.empty()) return fullFrame;

    auto sorted = sortedView(keyframes, [](const ZoomKeyframe& k) { return k.timestamp; });
    const ZoomKeyframe* active = nullptr;
    for (const ZoomKeyframe* k : sorted) {
        if (k->timestamp <= t && t <= k->endTime) {
            active = k;
            break;
        }
    }
    if (!active) return fullFrame;
    const ZoomKeyframe& k = *active;

    const double T = std::min((k.endTime - k.timestamp) * 0.5, k.transitionDuration);
    const Point middle{W / 2, H / 2};
    double z = zoomLevel(k, t, W);
    Point c = center(k, t);
    if (t < k.timestamp + T) {
        double p = apply(k.easingType, (t - k.timestamp) / T);
        z = 1 + (z - 1) * p;
        c = mix(middle, c, p);
    } else if (k.endTime - T < t) {
        double t0 = k.endTime - T;
        double z0 = zoomLevel(k, t0, W);
        Point c0 = center(k, t0);
        double p = apply(k.easingType, (t - t0) / T);
        z = z0 + (1 - z0) * p;
        c = mix(c0, middle, p);
    }

    // A zoom below 1, or one that is not a number, counts as 1.
    const double zoom = z >= 1 ? z : 1;
    // An aspect that is not a positive number, or one so narrow that the frame's
    // width gives no finite height, would give an endless or empty crop; the video's
    // own aspect stands in for it.
    double aspect = outputAspect;
    if (!(aspect > 0) || !std::isfinite(aspect) || !std::isfinite(W / aspect)) aspect = (W > 0 && H > 0) ? W / H : 1;
    double w = W / zoom;
    double h = w / aspect;
    // A stored zoom far beyond the video's width would leave a crop narrower than a
    // pixel, which no scaler can take: keep at least one pixel (or the frame, if smaller).
    if (!(w >= 1)) w = std::min(1.0, W);
    if (!(h >= 1)) h = std::min(1.0, H);

    // min first, then max: a NaN position or a crop taller than the frame ends at 0.
    const double x = std::max(0.0, std::min(c.x - w / 2, W - w));
    const double y = std::max(0.0, std::min(c.y - h / 2, H - h));
    return Rect(x, y, w, h);
}
