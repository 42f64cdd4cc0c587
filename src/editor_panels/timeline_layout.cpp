/*
 * Turns the timeline's values into widget geometry through two axes. TimeAxis maps seconds to x
 * across the track width, and LevelAxis maps zoom levels to y in the curve track. The tick,
 * rectangle, sample and hit-test functions here build their positions from these axes. bands
 * supplies the track rectangles whose width and height the axes take. The functions keep no state,
 * and hit testing walks lists from back to front so that the item drawn last wins.
 */
#include "editor_panels/timeline_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "model/zoom_evaluation.h"
#include "support/clock_time.h"

namespace timeline {

namespace {

bool finite(double v) { return std::isfinite(v); }

// Keeps painter coordinates sane for unclamped levels (an empty curve of a very
// narrow rectangle): far outside the track, yet finite.
double boundCoordinate(double v) {
    // std::clamp would pass NaN through unchanged, so NaN is mapped to 0 first.
    if (std::isnan(v)) return 0;
    return std::clamp(v, -1e6, 1e6);
}

QRectF centredRect(double cx, double cy, double w, double h) { return {cx - w / 2, cy - h / 2, w, h}; }

}  // namespace

double clampUnit(double r) {
    // !(r > 0) is true for NaN as well as for r <= 0.
    if (!(r > 0)) return 0;  // NaN too
    return r >= 1 ? 1 : r;
}

TimeAxis::TimeAxis(double duration, double width)
    : duration_(duration), width_(finite(width) && width > 0 ? width : 0),
      hasDuration_(finite(duration) && duration > 0) {}

double TimeAxis::x(double t) const {
    if (!hasDuration_) return 0;
    // For example, with duration 10 and width 500, t = 4 gives 0.4 * 500 = 200, and t = 12 clamps
    // to 500.
    return clampUnit(t / duration_) * width_;
}

double TimeAxis::t(double x) const {
    if (!hasDuration_ || width_ <= 0) return 0;
    return clampUnit(x / width_) * duration_;
}

LevelAxis::LevelAxis(double height, double maxZoom) : height_(height), maxZoom_(maxZoom) {}

double LevelAxis::y(double z) const {
    // Six points of margin at the top and the bottom. For example, with height 112 and maxZoom 6
    // the span is 100: z 1 gives 106, z 6 gives 6, and z 3.5 gives 100 * 0.5 + 6 = 56.
    const double span = height_ - 12;
    if (!(maxZoom_ > 1) || std::isnan(z)) return boundCoordinate(height_ - 6);
    return boundCoordinate(span * (1 - (z - 1) / (maxZoom_ - 1)) + 6);
}

double LevelAxis::z(double y) const {
    const double span = height_ - 12;
    // The inverse of y; a span that is not positive, or a non-finite maxZoom, falls back to level
    // 1 instead of dividing.
    if (!(span > 0) || !finite(maxZoom_) || std::isnan(y)) return 1;
    return 1 + (maxZoom_ - 1) * (1 - (y - 6) / span);
}

Bands bands(double widgetWidth, const Constants& c) {
    Bands b;
    const double trackWidth = widgetWidth - 2 * c.sidePadding;
    b.trackWidth = std::isfinite(trackWidth) && trackWidth > 0 ? trackWidth : 0;
    // What is left under the ruler and the 1-pt separator. With the defaults, 240 - 20 - 1 = 219,
    // so the keyframe track gets floor(109.5) = 109 and the curve track gets 110.
    const double avail = c.totalHeight - c.rulerHeight - 1;
    const double keyframeHeight = std::floor(avail * 0.5);
    const double curveHeight = avail - keyframeHeight;
    b.ruler = QRectF(c.sidePadding, 0, b.trackWidth, c.rulerHeight);
    b.separator = QRectF(c.sidePadding, c.rulerHeight, b.trackWidth, 1);
    b.keyframeTrack = QRectF(c.sidePadding, c.rulerHeight + 1, b.trackWidth, keyframeHeight);
    b.curveTrack = QRectF(c.sidePadding, c.rulerHeight + 1 + keyframeHeight, b.trackWidth, curveHeight);
    return b;
}

// --- ruler ---

RulerSteps rulerSteps(double pps) {
    // pps is points of track width per second.
    if (pps > 100) return {1, 0.2};
    if (pps > 20) return {5, 1};
    // Past (10, 2) the finest scale whose labels stay kRulerLabelSpacing apart, so
    // that long recordings keep readable labels; the last serves any length.
    static constexpr RulerSteps coarser[] = {{10, 2},    {30, 10},    {60, 10},   {300, 60},
                                             {600, 120}, {1800, 300}, {3600, 600}};
    // For example, at 3 points a second, (10, 2) spaces its majors 30 apart, which is under 40, so
    // (30, 10), at 90 apart, is chosen.
    for (const RulerSteps& steps : coarser)
        if (steps.major * pps >= kRulerLabelSpacing) return steps;
    return coarser[std::size(coarser) - 1];
}

std::string rulerLabel(double t) { return rulerLabelText(t); }

std::vector<RulerTick> rulerTicks(double duration, double width) {
    std::vector<RulerTick> ticks;
    if (!finite(duration) || !(duration > 0) || !finite(width)) return ticks;
    const TimeAxis axis(duration, width);
    const RulerSteps steps = rulerSteps(axis.width() / duration);
    // The last index whose time lies at or before the end; the small allowance
    // keeps a tick that lands on the end despite the division's rounding.
    const double lastIndex = std::floor(duration / steps.minor * (1 + 1e-12));
    // Capped below the int64 range before the cast, so huge durations cannot overflow it.
    const std::int64_t last = static_cast<std::int64_t>(std::min(lastIndex, 9e18));
    // The number of minor steps per major; for example, (30, 10) gives 3.
    const std::int64_t majorEvery = std::max<std::int64_t>(std::llround(steps.major / steps.minor), 1);
    std::int64_t stride = 1;
    // The stride is a whole multiple of majorEvery, so every tick visited is still major. For
    // example, with last 300000 and majorEvery 5, the stride is 5 * (60000 / 100000 + 1) = 5,
    // giving 60001 ticks.
    if (last + 1 > kRulerTickLimit) stride = majorEvery * ((last / majorEvery) / kRulerTickLimit + 1);
    ticks.reserve(static_cast<std::size_t>(last / stride + 1));
    for (std::int64_t i = 0; i <= last; i += stride) {
        RulerTick tick;
        tick.t = static_cast<double>(i) * steps.minor;
        tick.x = tick.t / duration * axis.width();
        tick.isMajor = i % majorEvery == 0;
        // A major tick within 30 pt of the track's end gets no label.
        tick.hasLabel = tick.isMajor && tick.x < axis.width() - 30;
        ticks.push_back(tick);
    }
    return ticks;
}

QRectF rulerTickRect(const RulerTick& tick, double h) {
    const double th = tick.isMajor ? 8 : 4;
    // Ticks hang up from the ruler's bottom: majors are 8 tall, minors 4.
    return {tick.x, h - th, 1, th};
}

QPointF rulerLabelAnchor(const RulerTick& tick, double h) { return {tick.x + 4, h / 2 - 2}; }

// --- keyframe track ---

double rampLength(const ZoomKeyframe& k) {
    const double span = k.endTime - k.timestamp;
    // For example, span 2 with transitionDuration 0.5 gives 0.5, while span 0.6 gives 0.3, so the
    // two ramps never overlap.
    return std::min(span * 0.5, k.transitionDuration);
}

HoldInterval holdInterval(const ZoomKeyframe& k) {
    const double ramp = rampLength(k);
    return {k.timestamp + ramp, k.endTime - ramp};
}

double barHeight(double trackHeight) { return std::min(trackHeight - 4, 20.0); }

KeyframeGeometry keyframeGeometry(const ZoomKeyframe& k, const TimeAxis& axis, double H, double edgeHitArea) {
    KeyframeGeometry g;
    const double ramp = rampLength(k);
    const double bar = barHeight(H);
    const double cy = H / 2;
    {
        const double x0 = axis.x(k.timestamp), x1 = axis.x(k.timestamp + ramp);
        // Each ramp is at least 1 pt wide and centred on its own span.
        g.rampIn = centredRect(x0 + std::max(x1 - x0, 1.0) / 2, cy, std::max(x1 - x0, 1.0), bar);
    }
    {
        const double x0 = axis.x(k.endTime - ramp), x1 = axis.x(k.endTime);
        g.rampOut = centredRect(x0 + std::max(x1 - x0, 1.0) / 2, cy, std::max(x1 - x0, 1.0), bar);
    }
    {
        const double x0 = axis.x(k.timestamp + ramp), x1 = axis.x(k.endTime - ramp);
        // The hold bar keeps its left edge at x0 and is at least 2 pt wide, even when the ramps
        // fill the whole keyframe.
        const double w = std::max(x1 - x0, 2.0);
        g.hold = centredRect(x0 + w / 2, cy, w, bar);
    }
    const double xs = axis.x(k.timestamp), xe = axis.x(k.endTime);
    g.startEdge = centredRect(xs, cy, 3, bar);
    g.endEdge = centredRect(xe, cy, 3, bar);
    g.startEdgeHit = centredRect(xs, cy, edgeHitArea, bar + 8);
    g.endEdgeHit = centredRect(xe, cy, edgeHitArea, bar + 8);
    return g;
}

std::vector<QLineF> hatchLines(double w, double h, double spacing) {
    std::vector<QLineF> lines;
    if (!(spacing > 0) || !finite(w) || !finite(h)) return lines;
    // Starting at -h lets lines whose bottom end lies left of the origin still cross the
    // rectangle; each runs from (x, h) to (x + h, 0).
    for (double x = -h; x < w + h; x += spacing) lines.emplace_back(x, h, x + h, 0);
    return lines;
}

TrimGeometry trimGeometry(const TrimState& trim, const TimeAxis& axis, double H, const Constants& c,
                          bool isDraggingTrimIn, bool isDraggingTrimOut) {
    TrimGeometry g;
    const double W = axis.width();
    const double d = axis.duration();
    // Without an out point, the clip runs to the video's end.
    const double out = trim.outPoint ? *trim.outPoint : d;
    g.hasOverlay = isTrimmed(trim);
    if (g.hasOverlay && axis.hasDuration()) {
        // The in fraction is capped only above, so only a positive in point produces a dimmed
        // strip; the out fraction is clamped to [0, 1].
        const double inFrac = std::min(trim.inPoint / d, 1.0);
        if (inFrac > 0) g.inDim = QRectF(0, 0, inFrac * W, H);
        const double outFrac = clampUnit(out / d);
        if (outFrac < 1) g.outDim = QRectF(outFrac * W, 0, (1 - outFrac) * W, H);
    }
    g.inX = axis.x(trim.inPoint);
    g.outX = axis.x(out);
    // An in point at or below 0.01 s counts as untrimmed unless it is being dragged.
    g.inTrimmed = trim.inPoint > 0.01 || isDraggingTrimIn;
    g.outTrimmed = trim.outPoint.has_value() || isDraggingTrimOut;
    g.inHit = centredRect(g.inX, H / 2, c.trimHandleHitArea, H);
    g.outHit = centredRect(g.outX, H / 2, c.trimHandleHitArea, H);
    g.inBar = centredRect(g.inX, H / 2, c.trimHandleWidth, H - 4);
    g.outBar = centredRect(g.outX, H / 2, c.trimHandleWidth, H - 4);
    return g;
}

std::vector<QRectF> gripDots(double x, double H) {
    return {centredRect(x, H / 2 - 5, 2, 2), centredRect(x, H / 2, 2, 2), centredRect(x, H / 2 + 5, 2, 2)};
}

QRectF cutRect(const TimeRange& cut, const TimeAxis& axis, double H) {
    const double x0 = axis.x(cut.start), x1 = axis.x(cut.end);
    const double segW = x1 - x0;
    // For a reversed cut segW is negative, yet x0 + segW / 2 is still the midpoint; the width is
    // at least 1.
    return centredRect(x0 + segW / 2, H / 2, std::max(segW, 1.0), H);
}

PendingCutGeometry pendingCutGeometry(double marker, double currentTime, const TimeAxis& axis, double H) {
    const double lo = std::min(marker, currentTime), hi = std::max(marker, currentTime);
    const double x0 = axis.x(lo);
    // The span runs between the earlier and the later of the two times, while the marker line
    // stays at the marker.
    const double spanW = std::max(axis.x(hi) - x0, 1.0);
    return {centredRect(x0 + spanW / 2, H / 2, spanW, H), centredRect(axis.x(marker), H / 2, 1.5, H)};
}

QRectF playedRect(double currentTime, const TimeAxis& axis, double H) { return {0, 0, axis.x(currentTime), H}; }
QRectF playheadLine(double x, double H) { return centredRect(x, H / 2, 1.5, H); }
QRectF playheadHead(double x) { return centredRect(x, 3, 10, 6); }
QRectF hoverLine(double x, double H) { return centredRect(x, H / 2, 1, H); }

// --- zoom-curve track ---

double curveZoomLevel(const ZoomKeyframe& keyframe, double t, double videoWidth) {
    return zoomLevel(keyframe, t, videoWidth);
}

QRectF laneRect(const ZoomKeyframe& k, const TimeAxis& axis, double H) {
    const double startX = axis.x(k.timestamp), endX = axis.x(k.endTime);
    const double laneWidth = std::max(endX - startX, 1.0);
    return centredRect(startX + laneWidth / 2, H / 2, laneWidth, H - 2);
}

std::vector<QPointF> curveSamples(const ZoomKeyframe& k, const TimeAxis& axis, const LevelAxis& levels,
                                  double videoWidth) {
    const double startX = axis.x(k.timestamp), endX = axis.x(k.endTime);
    const double laneWidth = std::max(endX - startX, 1.0);
    // One sample for every 2 pt of lane, at least 2, with the lane capped at 1e6 before the int
    // cast. For example, a 100-pt lane gives n = 50 and 51 samples.
    const int n = std::max(static_cast<int>(std::min(laneWidth * 0.5, 1e6)), 2);
    const double span = k.endTime - k.timestamp;
    const double ramp = rampLength(k);
    const double rampInEnd = k.timestamp + ramp, rampOutStart = k.endTime - ramp;
    std::vector<QPointF> samples;
    samples.reserve(static_cast<std::size_t>(n) + 1);
    for (int i = 0; i <= n; ++i) {
        const double t = k.timestamp + span * i / n;
        double z = curveZoomLevel(k, t, videoWidth);
        // Linear easing inside each ramp. For example, with ramp 0.5, t 0.25 s after the start and
        // a curve level of 3, this gives 1 + 2 * 0.5 = 2. The ramp != 0 test avoids dividing by
        // zero.
        if (t < rampInEnd && ramp != 0) z = 1 + (z - 1) * (t - k.timestamp) / ramp;
        else if (t > rampOutStart && ramp != 0) z = z + (1 - z) * (t - rampOutStart) / ramp;
        samples.emplace_back(axis.x(t), levels.y(z));
    }
    return samples;
}

std::vector<double> guideLevels(double maxZoom) {
    std::vector<double> out;
    // At most 99 guide levels, from 2 up to 100.
    for (int z = 2; z <= maxZoom && z <= 100; ++z) out.push_back(z);
    return out;
}

QRectF pointHandleRect(const ZoomCurvePoint& p, const TimeAxis& axis, const LevelAxis& levels) {
    // On whole points, so that the 8-pt handle and the ring inside its edge cover
    // whole pixels rather than smearing across a ninth.
    return centredRect(std::round(axis.x(p.time)), std::round(levels.y(p.zoomLevel)), 8, 8);
}

// --- drag limits ---

double draggedStart(const ZoomKeyframe& k, double t) {
    // The start never falls below 0 and stays at least kShortestKeyframe before the end.
    return std::max(0.0, std::min(t, k.endTime - kShortestKeyframe));
}

double draggedEnd(const ZoomKeyframe& k, double t, double duration) {
    const double limited = std::min(t, duration);
    // For example, with timestamp 2 and t 1.95, the end becomes 2.1.
    return k.timestamp + kShortestKeyframe <= limited ? limited : k.timestamp + kShortestKeyframe;
}

ZoomCurvePoint draggedCurvePoint(const ZoomKeyframe& k, ZoomCurvePoint point, double t, double z, double maxZoom) {
    const HoldInterval hold = holdInterval(k);
    // For example, with a hold of [1.5, 4.5], t 5 becomes 4.5.
    point.time = std::max(hold.lo, std::min(t, hold.hi));
    point.zoomLevel = std::max(std::min(z, maxZoom), 1.0);
    return point;
}

std::optional<ZoomCurvePoint> tappedCurvePoint(const ZoomKeyframe& k, double t, double z, double maxZoom) {
    const HoldInterval hold = holdInterval(k);
    if (!(t >= hold.lo && t <= hold.hi)) return std::nullopt;
    ZoomCurvePoint point;
    // Each tapped point gets a fresh id.
    point.id = Uuid::generate();
    point.time = t;
    point.zoomLevel = std::max(std::min(z, maxZoom), 1.0);
    return point;
}

// --- hit testing ---

KeyframeTrackHit hitKeyframeTrack(const Values& values, const TimeAxis& axis, double H, const Constants& c, QPointF p) {
    if (!axis.hasDuration()) return {};
    // The drag flags do not change the hit rectangles, so false is passed for both.
    const TrimGeometry trim = trimGeometry(values.trimState, axis, H, c, false, false);
    if (trim.outHit.contains(p)) return {KeyframeTrackPart::trimOut, {}};
    if (trim.inHit.contains(p)) return {KeyframeTrackPart::trimIn, {}};
    const auto& keyframes = values.keyframes;
    for (auto it = keyframes.rbegin(); it != keyframes.rend(); ++it) {
        const KeyframeGeometry g = keyframeGeometry(*it, axis, H, c.edgeHitArea);
        if (g.endEdgeHit.contains(p)) return {KeyframeTrackPart::endEdge, it->id};
        if (g.startEdgeHit.contains(p)) return {KeyframeTrackPart::startEdge, it->id};
    }
    for (auto it = keyframes.rbegin(); it != keyframes.rend(); ++it)
        if (keyframeGeometry(*it, axis, H, c.edgeHitArea).hold.contains(p)) return {KeyframeTrackPart::holdBar, it->id};
    const auto& cuts = values.trimState.cutSegments;
    for (auto it = cuts.rbegin(); it != cuts.rend(); ++it)
        if (cutRect(*it, axis, H).contains(p)) return {KeyframeTrackPart::cutRegion, it->id};
    return {};
}

CurveTrackHit hitCurveTrack(const Values& values, const TimeAxis& axis, const LevelAxis& levels, QPointF p) {
    if (!axis.hasDuration()) return {};
    const auto& keyframes = values.keyframes;
    for (auto it = keyframes.rbegin(); it != keyframes.rend(); ++it) {
        for (auto point = it->zoomCurve.rbegin(); point != it->zoomCurve.rend(); ++point) {
            const QRectF r = pointHandleRect(*point, axis, levels);
            const QPointF d = p - r.center();
            // A circle of radius 4 (16 = 4²) around the centre of the 8 x 8 handle.
            if (d.x() * d.x() + d.y() * d.y() <= 16) return {CurveTrackPart::pointHandle, it->id, point->id};
        }
    }
    for (auto it = keyframes.rbegin(); it != keyframes.rend(); ++it)
        if (laneRect(*it, axis, levels.height()).contains(p)) return {CurveTrackPart::lane, it->id, {}};
    return {};
}

}  // namespace timeline
