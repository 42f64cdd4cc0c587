/*
 * Checks how zoom keyframes become a crop of a 1920×1080 video at time t. zoomLevel reads a
 * keyframe's zoom from its rectangle or its zoom curve, center pans from the rectangle's centre
 * through waypoints, and cropRect picks the keyframe covering t, ramps in and out over
 * transitionDuration with its easing, then sizes the crop to the output aspect and keeps it in the
 * frame. Tables of named cases cover ramps, gaps and edge inputs, and further tests cover which
 * keyframe wins when several cover t and inputs at the ends of the double range, which must still
 * give finite, positive crops.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "model/zoom_evaluation.h"

namespace {

// The video's width and height used throughout, and its own 16:9 aspect.
constexpr double W = 1920, H = 1080, kWide = 16.0 / 9.0;

ZoomKeyframe keyframe(double start, double end, Rect rect, double transition, EasingType easing = EasingType::linear) {
    ZoomKeyframe k;
    k.timestamp = start;
    k.endTime = end;
    k.rect = rect;
    k.transitionDuration = transition;
    k.easingType = easing;
    return k;
}

ZoomCurvePoint curvePoint(double time, double level) {
    ZoomCurvePoint p;
    p.time = time;
    p.zoomLevel = level;
    return p;
}

// Compares all four fields within 1e-9 and names the case on any failure.
void expectRect(const Rect& actual, const Rect& expected, const std::string& name) {
    EXPECT_NEAR(actual.origin.x, expected.origin.x, 1e-9) << name;
    EXPECT_NEAR(actual.origin.y, expected.origin.y, 1e-9) << name;
    EXPECT_NEAR(actual.size.width, expected.size.width, 1e-9) << name;
    EXPECT_NEAR(actual.size.height, expected.size.height, 1e-9) << name;
}

// Zoom 2 on a rectangle centred at (1280, 670): held, the crop is the rectangle itself.
const Rect kTarget(800, 400, 960, 540);
// The unzoomed crop: the whole frame.
const Rect kFull(0, 0, W, H);
// Halfway along a linear ramp: zoom 1.5, centre halfway between the frame middle and (1280, 670).
const Rect kHalfway(480, 245, 1280, 720);

}  // namespace

// A keyframe from 2 to 6 with 1 s ramps shows the full frame at its ends and outside, kTarget in
// the hold, and kHalfway at 2.5 and 5.5. Zoom 1.5 gives a 1280×720 crop centred at (1120, 605), so
// its origin is (480, 245). Outside any keyframe the crop is the full frame whatever the aspect,
// but inside one a square output at zoom 1 is 1920×1920 and sits at y 0. A crop that would leave
// the frame is pushed back inside, for example to (1920−480, 1080−270).
TEST(ZoomEvaluation, CropRectFollowsRampsHoldAndGaps) {
    const double nan = std::nan("");
    const ZoomKeyframe ramped = keyframe(2, 6, kTarget, 1);
    struct Case {
        std::string name;
        std::vector<ZoomKeyframe> keyframes;
        double t, aspect;
        Rect expected;
    };
    const Case cases[] = {
        {"no keyframes", {}, 3, kWide, kFull},
        {"no keyframes, square output", {}, 3, 1, kFull},
        {"before", {ramped}, 1.999, kWide, kFull},
        {"after", {ramped}, 6.001, 1, kFull},
        {"at start: unzoomed, centred", {ramped}, 2, kWide, kFull},
        {"ramp in halfway", {ramped}, 2.5, kWide, kHalfway},
        {"hold", {ramped}, 4, kWide, kTarget},
        {"ramp out halfway", {ramped}, 5.5, kWide, kHalfway},
        {"at end: unzoomed, centred", {ramped}, 6, kWide, kFull},
        {"NaN time", {ramped}, nan, kWide, kFull},
        {"zoom 1, square output: taller than the frame sits at 0",
         {keyframe(0, 4, Rect(0, 0, W, H), 0)},
         2,
         1,
         Rect(0, 0, W, W)},
        {"no ramp: full zoom at start", {keyframe(2, 6, kTarget, 0)}, 2, kWide, kTarget},
        {"no ramp: full zoom at end", {keyframe(2, 6, kTarget, 0)}, 6, kWide, kTarget},
        {"negative ramp: full zoom at start", {keyframe(2, 6, kTarget, -1)}, 2, kWide, kTarget},
        {"short keyframe: ramps meet in the middle (in)", {keyframe(0, 1, kTarget, 2)}, 0.25, kWide, kHalfway},
        {"short keyframe: ramps meet in the middle (peak)", {keyframe(0, 1, kTarget, 2)}, 0.5, kWide, kTarget},
        {"short keyframe: ramps meet in the middle (out)", {keyframe(0, 1, kTarget, 2)}, 0.75, kWide, kHalfway},
        {"no end yet never matches", {keyframe(0, -1, kTarget, 0)}, 0, kWide, kFull},
        {"rectangle wider than the video counts as zoom 1",
         {keyframe(0, 4, Rect(-960, 0, 3840, 1080), 0)},
         2,
         kWide,
         kFull},
        {"pushed inside at the top right",
         {keyframe(0, 4, Rect(1800, 1000, 480, 270), 0)},
         2,
         kWide,
         Rect(1440, 810, 480, 270)},
        {"pushed inside at the bottom left",
         {keyframe(0, 4, Rect(-100, -100, 480, 270), 0)},
         2,
         kWide,
         Rect(0, 0, 480, 270)},
        {"zero aspect takes the video's", {keyframe(2, 6, kTarget, 0)}, 4, 0, kTarget},
        {"NaN aspect takes the video's", {keyframe(2, 6, kTarget, 0)}, 4, nan, kTarget},
    };
    // Each case builds a fresh crop from its own keyframe list.
    for (const Case& c : cases) expectRect(cropRect(c.keyframes, c.t, W, H, c.aspect), c.expected, c.name);
}

// A curve level below 1 and a NaN level both give the full frame, as zoom 1 does.
TEST(ZoomEvaluation, CurveBelowOneAndEndlessZoomStayDrawable) {
    ZoomKeyframe below = keyframe(0, 4, kTarget, 0);
    below.zoomCurve = {curvePoint(0, 0.5)};
    expectRect(cropRect({below}, 2, W, H, kWide), kFull, "curve below 1");

    ZoomKeyframe notANumber = keyframe(0, 4, kTarget, 0);
    notANumber.zoomCurve = {curvePoint(0, std::nan(""))};
    expectRect(cropRect({notANumber}, 2, W, H, kWide), kFull, "NaN zoom counts as 1");

    // A stored rectangle narrower than a pixel would ask for an empty crop.
    ZoomKeyframe tiny = keyframe(0, 4, Rect(100, 100, 1e-12, 1e-12), 0);
    Rect crop = cropRect({tiny}, 2, W, H, kWide);
    // Each side of the crop is kept at least one pixel, so the 1e-12 rectangle gives a 1×1 crop at
    // a finite position.
    EXPECT_EQ(crop.size.width, 1);
    EXPECT_EQ(crop.size.height, 1);
    EXPECT_TRUE(std::isfinite(crop.origin.x) && std::isfinite(crop.origin.y));
}

TEST(ZoomEvaluation, OverlappingKeyframesFavourTheEarliestStartThenListOrder) {
    const Rect leftTarget(0, 0, 960, 540), rightTarget(960, 540, 960, 540);
    ZoomKeyframe early = keyframe(0, 4, leftTarget, 0);
    ZoomKeyframe late = keyframe(2, 8, rightTarget, 0);
    // late is listed first, so the wins below are decided by start time, not list position.
    const std::vector<ZoomKeyframe> unsorted{late, early};
    expectRect(cropRect(unsorted, 3, W, H, kWide), leftTarget, "both cover t: earlier start wins");
    // At 5 the early keyframe (0–4) has ended, so only late covers t.
    expectRect(cropRect(unsorted, 5, W, H, kWide), rightTarget, "after the winner's end");
    EXPECT_EQ(unsorted[0], late) << "the caller's list is not reordered";

    ZoomKeyframe twin = keyframe(0, 4, rightTarget, 0);
    // With equal starts, the one listed first wins.
    expectRect(cropRect({early, twin}, 1, W, H, kWide), leftTarget, "equal starts: first in list");
    expectRect(cropRect({twin, early}, 1, W, H, kWide), rightTarget, "equal starts: first in list, swapped");
}

TEST(ZoomEvaluation, RampOutFreezesZoomAndCentreAtItsStart) {
    // Curve 1 -> 3 and a pan from (960, 540) to (1280, 670) over the span; at 5.5 the ramp
    // out blends from the values at t0 = 5 (zoom 2.5, centre (1280, 670)) halfway to the
    // full frame: zoom 1.75, centre (1120, 605).
    ZoomKeyframe k = keyframe(2, 6, Rect(480, 270, 960, 540), 1);
    k.zoomCurve = {curvePoint(2, 1), curvePoint(6, 3)};
    // The rectangle is centred at (960, 540) and the pan reaches (1280, 670) at 4, then holds; the
    // curve 1 → 3 over 2–6 is 2.5 at 5.
    k.waypoints = {{4, 1280, 670}};
    // Zoom 1.75 gives a width of 1920 / 1.75 ≈ 1097.14 and a 16:9 height, centred at (1120, 605).
    const double w = W / 1.75, h = w / kWide;
    expectRect(cropRect({k}, 5.5, W, H, kWide), Rect(1120 - w / 2, 605 - h / 2, w, h), "ramp out");
}

TEST(ZoomEvaluation, ManyEqualStartsKeepListOrder) {
    std::vector<ZoomKeyframe> list;
    // Odd indices start at 0 and even ones at 1, so index 1 is the first with the earliest start,
    // and its rectangle is at x 10.
    for (int i = 0; i < 64; ++i) list.push_back(keyframe(i % 2 ? 0 : 1, 4, Rect(i * 10, 0, 960, 540), 0));
    // The first keyframe with the earliest start, list index 1, wins.
    expectRect(cropRect(list, 1.5, W, H, kWide), Rect(10, 0, 960, 540), "stable order");
}

// For every easing, the start of the ramp is the full frame and the hold is kTarget. At the end
// only the width and the x origin are checked.
TEST(ZoomEvaluation, EveryEasingEndsRampsUnzoomed) {
    for (EasingType easing : kAllEasingTypes) {
        const std::vector<ZoomKeyframe> list{keyframe(2, 6, kTarget, 1, easing)};
        expectRect(cropRect(list, 2, W, H, kWide), kFull, std::string(storedString(easing)) + " at start");
        expectRect(cropRect(list, 4, W, H, kWide), kTarget, std::string(storedString(easing)) + " hold");
        Rect atEnd = cropRect(list, 6, W, H, kWide);
        EXPECT_NEAR(atEnd.size.width, W, 1e-9) << storedString(easing);
        EXPECT_NEAR(atEnd.origin.x, 0, 1e-9) << storedString(easing);
    }
}

// With no curve, the zoom is the video width over the rectangle's absolute width. A width above 0
// but under a pixel counts as one pixel, giving 1920, while a zero width gives 1. With a curve,
// the level is interpolated linearly between the points around t after sorting them by time, and
// it holds the end values outside them. With equal times at t, the pair that ends at t is used, so
// t = 1 gives 2, not 4.
TEST(ZoomEvaluation, ZoomLevelFromRectangleOrCurve) {
    const double nan = std::nan("");
    struct Case {
        const char* name;
        Rect rect;
        std::vector<ZoomCurvePoint> curve;
        double t, expected;
    };
    const std::vector<ZoomCurvePoint> ramp{curvePoint(0, 1), curvePoint(2, 3)};
    const Case cases[] = {
        {"rectangle half as wide", Rect(0, 0, 960, 540), {}, 1, 2},
        {"negative width counts by extent", Rect(960, 0, -960, 540), {}, 1, 2},
        {"zero width", Rect(0, 0, 0, 0), {}, 1, 1},
        {"a pixel wide", Rect(0, 0, 1, 1), {}, 1, W},
        {"a quarter of a pixel wide: one pixel", Rect(0, 0, 0.25, 0.25), {}, 1, W},
        {"5e-324 wide: one pixel", Rect(0, 0, 5e-324, 5e-324), {}, 1, W},
        {"one point before", kTarget, {curvePoint(5, 3)}, 0, 3},
        {"one point after", kTarget, {curvePoint(5, 3)}, 10, 3},
        {"linear between", kTarget, ramp, 1, 2},
        {"quarter way", kTarget, ramp, 0.5, 1.5},
        {"before the first point", kTarget, ramp, -1, 1},
        {"after the last point", kTarget, ramp, 3, 3},
        {"unsorted curve is sorted", kTarget, {curvePoint(2, 3), curvePoint(0, 1)}, 1, 2},
        {"equal times at t close the pair",
         kTarget,
         {curvePoint(0, 1), curvePoint(1, 2), curvePoint(1, 4), curvePoint(2, 6)},
         1,
         2},
        {"NaN time: first point", kTarget, ramp, nan, 1},
        {"NaN point time: no pair, first point", kTarget, {curvePoint(nan, 5), curvePoint(1, 2)}, 3, 2},
    };
    for (const Case& c : cases) {
        ZoomKeyframe k = keyframe(0, 10, c.rect, 0);
        k.zoomCurve = c.curve;
        // The keyframe spans 0–10 with no ramp, so only the level is tested.
        EXPECT_NEAR(zoomLevel(k, c.t, W), c.expected, 1e-12) << c.name;
    }
}

// From the keyframe start to the first waypoint the centre moves linearly from the rectangle's
// centre R. Between waypoints it uses smootherstep: at 0.25 that is 6/1024 − 15/256 + 10/64 =
// 0.103515625 of the way, giving (10.3515625, 20.703125). A NaN waypoint time leaves t with no
// pair, and the centre falls back to R.
TEST(ZoomEvaluation, CentrePansFromTheRectangleThroughWaypoints) {
    const double nan = std::nan("");
    const Point R{100, 50};  // centre of the keyframe's rectangle
    struct Case {
        const char* name;
        std::vector<ZoomWaypoint> waypoints;
        double t;
        Point expected;
    };
    const std::vector<ZoomWaypoint> one{{3, 300, 250}};
    const std::vector<ZoomWaypoint> two{{2, 0, 0}, {4, 100, 200}};
    const Case cases[] = {
        {"no waypoints", {}, 5, R},
        {"at the keyframe start", one, 1, R},
        {"before the keyframe start", one, 0, R},
        {"halfway to the first", one, 2, {200, 150}},
        {"at the first", one, 3, {300, 250}},
        {"after the last", one, 9, {300, 250}},
        {"first at the keyframe start", {{1, 300, 250}}, 0.5, {300, 250}},
        {"between a pair, smootherstep at 0.5", two, 3, {50, 100}},
        {"between a pair, smootherstep at 0.25", two, 2.5, {10.3515625, 20.703125}},
        {"NaN waypoint time leaves no pair", {{1, 0, 0}, {nan, 7, 7}, {3, 9, 9}}, 2, R},
        {"equal pair times at t give the later centre",
         {{1, 0, 0}, {nan, 7, 7}, {2, 4, 4}, {2, 5, 5}, {3, 9, 9}},
         2,
         {5, 5}},
    };
    for (const Case& c : cases) {
        // This rectangle's centre is R, and the keyframe starts at 1.
        ZoomKeyframe k = keyframe(1, 10, Rect(0, 0, 200, 100), 0);
        k.waypoints = c.waypoints;
        Point p = center(k, c.t);
        EXPECT_NEAR(p.x, c.expected.x, 1e-9) << c.name;
        EXPECT_NEAR(p.y, c.expected.y, 1e-9) << c.name;
    }
}

TEST(ZoomEvaluation, NumbersAtTheEndsOfTheDoublesGiveFiniteZoomsCentresAndCrops) {
    struct Case {
        const char* name;
        ZoomKeyframe keyframe;
        double t;
        double outputAspect;
        double zoom;   // expected, where it is a plain number
        Point centre;  // the same
    };
    // Takes the keyframe by value and returns the changed copy, so every case starts from an
    // unchanged base.
    const auto with = [](ZoomKeyframe k, auto change) {
        change(k);
        return k;
    };
    // The base rectangle is half the video's width, so zoom 2, and it is centred at (480, 270).
    const ZoomKeyframe base = keyframe(-1, 9, Rect(0, 0, 960, 540), 0);
    // Each case pushes a time, level, edge or aspect to near the largest double, where a plain
    // difference or sum would overflow. A rectangle edge past the largest double is held to it:
    // the centre is the midpoint of 1e308 and the largest double, and the zoom is 1920 / 1e308.
    const Case cases[] = {
        {"waypoints of both signs, halfway",
         with(base,
              [](ZoomKeyframe& k) {
                  // The waypoints are 2e308 apart, more than a double holds, yet halfway the
                  // centre is exactly (0, 0).
                  k.waypoints = {{2, -1e308, 1e308}, {4, 1e308, -1e308}};
              }),
         3,
         kWide,
         2,
         {0, 0}},
        {"first waypoint 1e308 s after the start",
         with(base,
              [](ZoomKeyframe& k) {
                  // At t = 0 the keyframe is about 1e-308 of the way to the waypoint, so the
                  // centre stays at the rectangle's.
                  k.waypoints = {{1e308, 960, 540}};
              }),
         0,
         kWide,
         2,
         {480, 270}},
        {"waypoints at ±1e308 s",
         with(base,
              [](ZoomKeyframe& k) {
                  k.waypoints = {{-1e308, 0, 0}, {1e308, 100, 200}};
              }),
         0,
         kWide,
         2,
         {50, 100}},
        {"curve points at ±1e308 s",
         with(base,
              [](ZoomKeyframe& k) {
                  k.zoomCurve = {curvePoint(-1e308, 1), curvePoint(1e308, 3)};
              }),
         0,
         kWide,
         2,
         {480, 270}},
        {"curve levels of both signs",
         with(base,
              [](ZoomKeyframe& k) {
                  // Halfway, the level is 0. The crop must still be positive, as a level below 1
                  // counts as 1.
                  k.zoomCurve = {curvePoint(0, -1e308), curvePoint(2, 1e308)};
              }),
         1,
         kWide,
         0,
         {480, 270}},
        {"rectangle past the largest double",
         with(base, [](ZoomKeyframe& k) { k.rect = Rect(1e308, -1e308, 1e308, -1e308); }),
         3,
         kWide,
         W / 1e308,
         {std::midpoint(1e308, std::numeric_limits<double>::max()),
          std::midpoint(-std::numeric_limits<double>::max(), -1e308)}},
        {"ramps longer than the largest double",
         with(base,
              [](ZoomKeyframe& k) {
                  // t = 0 lies in the middle of a 2e308 s keyframe, beyond both 1e308 s ramps.
                  k.timestamp = -1e308;
                  k.endTime = 1e308;
                  k.transitionDuration = 1e308;
              }),
         0,
         kWide,
         2,
         {480, 270}},
        {"an aspect of the smallest double", base, 3, 5e-324, 2, {480, 270}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double z = zoomLevel(c.keyframe, c.t, W);
        const Point p = center(c.keyframe, c.t);
        const Rect crop = cropRect({c.keyframe}, c.t, W, H, c.outputAspect);
        EXPECT_TRUE(std::isfinite(z)) << z;
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << p.x << ", " << p.y;
        EXPECT_TRUE(std::isfinite(crop.origin.x) && std::isfinite(crop.origin.y) && std::isfinite(crop.size.width) &&
                    std::isfinite(crop.size.height))
            << crop.origin.x << ", " << crop.origin.y << " " << crop.size.width << " × " << crop.size.height;
        EXPECT_GT(crop.size.width, 0);
        EXPECT_GT(crop.size.height, 0);
        // Allows a difference of a few units in the last place.
        EXPECT_DOUBLE_EQ(z, c.zoom);
        EXPECT_DOUBLE_EQ(p.x, c.centre.x);
        EXPECT_DOUBLE_EQ(p.y, c.centre.y);
    }
}
