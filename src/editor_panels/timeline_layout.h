// Geometry of the editor's timeline, apart from the widget: the time axis shared by
// the ruler and both tracks, the vertical bands, ruler ticks and labels, the
// rectangles of ramps, hold bars, edges, cuts and trim handles, the zoom-curve
// lanes with their samples, the level axis, the limits of every drag and the hit
// testing in front-to-back order. Pure functions of the values the editor passes;
// TimelineView paints and hit-tests with nothing else.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QLineF>
#include <QPointF>
#include <QRectF>

#include "model/geometry.h"
#include "model/trim_state.h"
#include "model/uuid.h"
#include "model/zoom_keyframe.h"

namespace timeline {

// The fixed measures of the timeline (points).
struct Constants {
    double totalHeight = 240;
    double rulerHeight = 20;
    double trimHandleWidth = 6;
    double trimHandleHitArea = 16;
    double edgeHitArea = 14;
    double curveMaxZoom = 6;
    double sidePadding = 16;  // each side; the track width is the rest
};

// What the editor shows on the timeline: a copy of its published values.
struct Values {
    std::vector<ZoomKeyframe> keyframes;
    double currentTime = 0;
    double duration = 0;  // 0 until the video has loaded
    std::optional<Uuid> selectedKeyframeID;
    TrimState trimState;
    std::optional<double> cutStartMarker;
    Size videoSize{1920, 1080};

    bool operator==(const Values&) const = default;
};

// 0 below 0 (and for NaN), 1 from 1 on, r otherwise.
double clampUnit(double r);

// x(t) = clamp(t / duration) * width and its inverse. A duration that is not a
// positive finite number puts every time at x 0 and every x at time 0; a width of
// 0 maps every x to time 0. Both directions always give finite numbers.
class TimeAxis {
public:
    TimeAxis(double duration, double width);
    double x(double t) const;
    double t(double x) const;
    double duration() const { return duration_; }
    double width() const { return width_; }
    bool hasDuration() const { return hasDuration_; }

private:
    double duration_;
    double width_;
    bool hasDuration_;
};

// y(z) of the curve track: level 1 six points above the bottom, maxZoom six points
// below the top; z(y) its inverse. Degenerate heights or maxZoom <= 1 give y of the
// bottom line and level 1 rather than a division by zero.
class LevelAxis {
public:
    LevelAxis(double height, double maxZoom);
    double y(double z) const;
    double z(double y) const;
    double height() const { return height_; }
    double maxZoom() const { return maxZoom_; }

private:
    double height_;
    double maxZoom_;
};

// The bands of the widget, in widget coordinates.
struct Bands {
    double trackWidth = 0;  // W
    QRectF ruler;
    QRectF separator;
    QRectF keyframeTrack;
    QRectF curveTrack;
};
// The keyframe track gets the lower half of what remains under the ruler and the
// separator; an odd point goes to the curve track.
Bands bands(double widgetWidth, const Constants& constants = {});

// --- ruler ---
struct RulerSteps {
    double major = 10;
    double minor = 2;
    bool operator==(const RulerSteps&) const = default;
};
// Labelled (major) ticks lie at least this far apart on every scale coarser than
// (5, 1); the finer scales are further apart anyway.
inline constexpr double kRulerLabelSpacing = 40;
// (1, 0.2) above 100 points a second, (5, 1) above 20, then the finest of (10, 2),
// (30, 10), (60, 10), (300, 60), (600, 120), (1800, 300) whose majors lie
// kRulerLabelSpacing apart, else (3600, 600).
RulerSteps rulerSteps(double pointsPerSecond);
// "59s", "1:00", "2:05" from the whole seconds of t.
std::string rulerLabel(double t);

struct RulerTick {
    double t = 0;
    double x = 0;
    bool isMajor = false;
    bool hasLabel = false;
    bool operator==(const RulerTick&) const = default;
};
// Past this many ticks the ruler strides over several minor steps (a whole number
// of majors, so majors stay major).
inline constexpr std::int64_t kRulerTickLimit = 100000;
// Tick i lies at i * minor and is major when that is a whole number of majors;
// the last lies at or before the end. Nothing for a duration that is not positive
// and finite.
std::vector<RulerTick> rulerTicks(double duration, double width);
// The rectangle of a tick in ruler coordinates, and its label's anchor (the
// midpoint of the text's leading edge).
QRectF rulerTickRect(const RulerTick& tick, double rulerHeight);
QPointF rulerLabelAnchor(const RulerTick& tick, double rulerHeight);

// --- keyframe track (track coordinates) ---
// min(span / 2, transitionDuration): the length of each ramp.
double rampLength(const ZoomKeyframe& keyframe);
// [timestamp + ramp, endTime - ramp]: where curve points may lie.
struct HoldInterval {
    double lo = 0;
    double hi = 0;
};
HoldInterval holdInterval(const ZoomKeyframe& keyframe);
double barHeight(double trackHeight);

struct KeyframeGeometry {
    QRectF rampIn;
    QRectF rampOut;
    QRectF hold;
    QRectF startEdge;  // the visible 3-pt edge
    QRectF endEdge;
    QRectF startEdgeHit;  // edgeHitArea wide, bar height + 8 tall
    QRectF endEdgeHit;
};
KeyframeGeometry keyframeGeometry(const ZoomKeyframe& keyframe, const TimeAxis& axis, double trackHeight,
                                  double edgeHitArea);

// 45° lines rising to the right, `spacing` apart, covering a w x h rectangle at the
// origin (the caller clips).
std::vector<QLineF> hatchLines(double w, double h, double spacing);

struct TrimGeometry {
    bool hasOverlay = false;
    std::optional<QRectF> inDim;   // the dimmed strip before the in point
    std::optional<QRectF> outDim;  // the dimmed strip after the out point
    double inX = 0;
    double outX = 0;
    bool inTrimmed = false;
    bool outTrimmed = false;
    QRectF inHit, outHit;  // trimHandleHitArea wide, the track's height
    QRectF inBar, outBar;  // trimHandleWidth wide, track height - 4
};
TrimGeometry trimGeometry(const TrimState& trim, const TimeAxis& axis, double trackHeight, const Constants& constants,
                          bool isDraggingTrimIn, bool isDraggingTrimOut);
// The three grip dots of a handle at x (2 x 2 each, 3 apart, centred).
std::vector<QRectF> gripDots(double x, double trackHeight);

// A cut segment: at least 1 pt wide, centred on its span (reversed cuts too).
QRectF cutRect(const TimeRange& cut, const TimeAxis& axis, double trackHeight);

struct PendingCutGeometry {
    QRectF span;        // from the marker to the playhead, at least 1 pt wide
    QRectF markerLine;  // 1.5 pt at the marker
};
PendingCutGeometry pendingCutGeometry(double marker, double currentTime, const TimeAxis& axis, double trackHeight);

QRectF playedRect(double currentTime, const TimeAxis& axis, double trackHeight);
QRectF playheadLine(double x, double trackHeight);  // 1.5 wide, the full height
QRectF playheadHead(double x);                      // 10 x 6 at the top
QRectF hoverLine(double x, double trackHeight);     // 1 wide, the full height

// --- zoom-curve track (track coordinates) ---
// The level of a keyframe's curve at t before ramp easing: its points' linear
// interpolation, or video width / rect width for an empty curve (1 for a rect
// without width).
double curveZoomLevel(const ZoomKeyframe& keyframe, double t, double videoWidth);
QRectF laneRect(const ZoomKeyframe& keyframe, const TimeAxis& axis, double trackHeight);
// n + 1 points of the curve eased from 1 at the start and back to 1 at the end,
// n = max(floor(lane width / 2), 2). Levels are not clamped to the axis.
std::vector<QPointF> curveSamples(const ZoomKeyframe& keyframe, const TimeAxis& axis, const LevelAxis& levels,
                                  double videoWidth);
// The y of each whole level 2, 3, … up to maxZoom.
std::vector<double> guideLevels(double maxZoom);
// 8 x 8 around the point's place, rounded to whole points.
QRectF pointHandleRect(const ZoomCurvePoint& point, const TimeAxis& axis, const LevelAxis& levels);

// --- drag limits ---
inline constexpr double kShortestKeyframe = 0.1;
// New start for the start edge dragged to time t: in [0, endTime - 0.1].
double draggedStart(const ZoomKeyframe& keyframe, double t);
// New end for the end edge dragged to time t: at most duration, at least start + 0.1.
double draggedEnd(const ZoomKeyframe& keyframe, double t, double duration);
// A point dragged to (t, z): time held in the hold interval, level in [1, maxZoom].
ZoomCurvePoint draggedCurvePoint(const ZoomKeyframe& keyframe, ZoomCurvePoint point, double t, double z,
                                 double maxZoom);
// A tap at (t, z) in a lane: a new point when t lies in the hold interval (its
// ends included), level in [1, maxZoom]; nothing inside a ramp.
std::optional<ZoomCurvePoint> tappedCurvePoint(const ZoomKeyframe& keyframe, double t, double z, double maxZoom);

// --- hit testing, front to back ---
enum class KeyframeTrackPart { trimOut, trimIn, startEdge, endEdge, holdBar, cutRegion, background };
struct KeyframeTrackHit {
    KeyframeTrackPart part = KeyframeTrackPart::background;
    Uuid id;  // the keyframe or the cut
    bool operator==(const KeyframeTrackHit&) const = default;
};
// Trim handles (out over in), then edge hit areas (later keyframes on top, the end
// edge over the start edge), hold bars (later on top), cut regions (later on top).
KeyframeTrackHit hitKeyframeTrack(const Values& values, const TimeAxis& axis, double trackHeight,
                                  const Constants& constants, QPointF point);

enum class CurveTrackPart { pointHandle, lane, background };
struct CurveTrackHit {
    CurveTrackPart part = CurveTrackPart::background;
    Uuid keyframeID;
    Uuid pointID;
    bool operator==(const CurveTrackHit&) const = default;
};
// Point handles (later keyframes and later points on top), then lanes (later on top).
CurveTrackHit hitCurveTrack(const Values& values, const TimeAxis& axis, const LevelAxis& levels, QPointF point);

}  // namespace timeline
