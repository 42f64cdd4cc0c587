/*
 * Tests the pure geometry behind the timeline panel, with no widget involved. It covers the time
 * and level axes, the band layout, ruler ticks and labels, keyframe bars, trim and cut rectangles,
 * curve levels and samples, drag limits and hit tests. Each test builds its inputs directly, with
 * keyframes and points made by the timeline_test helpers and axes of known size. It compares
 * results with hand-worked numbers, mostly from tables of cases. SCOPED_TRACE names the failing
 * case.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <optional>

#include "editor_panels/timeline_layout.h"
#include "timeline_test_values.h"

using namespace timeline;
using timeline_test::keyframe;
using timeline_test::point;

namespace {

// Non-finite inputs for the cases that must clamp to zero or come back empty rather than carry NaN
// or infinity into the geometry.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Compares the four components within 1e-9, since positions come from divisions and can be
// fractions such as a 0.05-pt width. The label names which rectangle failed.
void expectRect(const QRectF& actual, double x, double y, double w, double h, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_NEAR(actual.x(), x, 1e-9);
    EXPECT_NEAR(actual.y(), y, 1e-9);
    EXPECT_NEAR(actual.width(), w, 1e-9);
    EXPECT_NEAR(actual.height(), h, 1e-9);
}

// TimeAxis maps [0, duration] onto [0, width] and back, clamping at both ends: 25 s of 100 over
// 1000 pt gives x 250, and x 1200 gives 100 s. A duration or width that is zero, negative, NaN or
// infinite gives 0 both ways, and the finiteness check catches any NaN slipping through the
// inverse.
TEST(TimelineLayout, TimeAxisClampsAndStaysFinite) {
    struct Case {
        const char* name;
        double duration, width, t, expectedX, x, expectedT;
    } cases[] = {
        {"inside", 100, 1000, 25, 250, 250, 25},
        {"before the start", 100, 1000, -5, 0, -40, 0},
        {"after the end", 100, 1000, 150, 1000, 1200, 100},
        {"at the end", 100, 1000, 100, 1000, 1000, 100},
        {"NaN time and x", 100, 1000, kNaN, 0, kNaN, 0},
        {"no duration yet", 0, 1000, 5, 0, 500, 0},
        {"negative duration", -1, 1000, 5, 0, 500, 0},
        {"NaN duration", kNaN, 1000, 5, 0, 500, 0},
        {"infinite duration", kInf, 1000, 5, 0, 500, 0},
        {"no track width", 100, 0, 50, 0, 0, 0},
        {"negative track width", 100, -10, 50, 0, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TimeAxis axis(c.duration, c.width);
        EXPECT_DOUBLE_EQ(axis.x(c.t), c.expectedX);
        EXPECT_DOUBLE_EQ(axis.t(c.x), c.expectedT);
        EXPECT_TRUE(std::isfinite(axis.t(c.x)));
    }
}

TEST(TimelineLayout, LevelAxisMapsLevelsAndBack) {
    // LevelAxis(110, 6) keeps 6 points at each end and spreads levels 1…6 over the 98 between, as
    // y = 6 + 98 · (1 − (z − 1) / 5). So y(1) = 104, y(6) = 6, and z inverts it.
    const LevelAxis levels(110, 6);
    EXPECT_DOUBLE_EQ(levels.y(1), 104);  // 6 above the bottom
    EXPECT_DOUBLE_EQ(levels.y(6), 6);    // 6 below the top
    EXPECT_DOUBLE_EQ(levels.z(104), 1);
    EXPECT_DOUBLE_EQ(levels.z(6), 6);
    EXPECT_NEAR(levels.z(levels.y(3.7)), 3.7, 1e-12);
    // Unclamped beyond the track: the drags clamp, the plot does not.
    EXPECT_GT(levels.z(-20), 6);
    EXPECT_LT(levels.z(130), 1);
    EXPECT_LT(levels.y(12), 0);
    // Degenerate heights and maxima give the bottom line and level 1, never NaN.
    EXPECT_DOUBLE_EQ(LevelAxis(10, 6).z(5), 1);
    EXPECT_TRUE(std::isfinite(LevelAxis(110, 1).y(3)));
    EXPECT_TRUE(std::isfinite(levels.y(kInf)));
}

TEST(TimelineLayout, BandsSplitTheHeightAndKeepSixteenPointsAside) {
    // At 832 wide the tracks keep 16 points at each side, 800 between. Down the default height of
    // 240, a 20-pt ruler and a 1-pt separator leave 219, split 109 to the keyframe track from y 21
    // and 110 to the curve track from y 130.
    const Bands b = bands(832);
    EXPECT_DOUBLE_EQ(b.trackWidth, 800);
    expectRect(b.ruler, 16, 0, 800, 20, "ruler");
    expectRect(b.separator, 16, 20, 800, 1, "separator");
    expectRect(b.keyframeTrack, 16, 21, 800, 109, "keyframe track");
    expectRect(b.curveTrack, 16, 130, 800, 110, "curve track");
    // 20 wide is less than the two 16-pt margins, so the track width floors at 0 rather than going
    // negative.
    EXPECT_DOUBLE_EQ(bands(20).trackWidth, 0);
    Constants even;
    even.totalHeight = 241;  // avail 220: an even split
    EXPECT_DOUBLE_EQ(bands(832, even).keyframeTrack.height(), 110);
    EXPECT_DOUBLE_EQ(bands(832, even).curveTrack.height(), 110);
}

// rulerSteps picks the major and minor step from points per second, and each threshold is
// exclusive from above: 100.001 gets {1, 0.2} but exactly 100 gets {5, 1}, and likewise at 20 and
// 4. From 0.02 down to 0 the steps stay at the coarsest, {3600, 600}.
TEST(TimelineRuler, StepsAndLabels) {
    struct StepCase {
        double pps;
        RulerSteps steps;
    } steps[] = {{100.001, {1, 0.2}}, {100, {5, 1}},         {20.001, {5, 1}},    {20, {10, 2}},    {4, {10, 2}},
                 {3.99, {30, 10}},    {40.0 / 30, {30, 10}}, {1.3, {60, 10}},     {0.4, {300, 60}}, {0.1, {600, 120}},
                 {0.05, {1800, 300}}, {0.02, {3600, 600}},   {1e-9, {3600, 600}}, {0, {3600, 600}}};
    for (const StepCase& c : steps) {
        SCOPED_TRACE(c.pps);
        EXPECT_EQ(rulerSteps(c.pps), c.steps);
    }
    // Under a minute a label is whole seconds with "s", and a fraction is dropped, so 59.99 reads
    // "59s". From 60 s it is minutes and two-digit seconds with the minutes unbounded, so 3600 s
    // reads "60:00" and 1e12 s reads "16666666666:40".
    struct LabelCase {
        double t;
        const char* text;
    } labels[] = {{0, "0s"},     {59, "59s"},     {59.99, "59s"},          {60, "1:00"},
                  {125, "2:05"}, {3600, "60:00"}, {1e12, "16666666666:40"}};
    for (const LabelCase& c : labels) EXPECT_EQ(rulerLabel(c.t), c.text) << c.t;
}

TEST(TimelineRuler, EveryWholeSecondIsMajorAtTheFinestScale) {
    // 101 points a second: steps 1 and 0.2. A running sum of 0.2 would land just
    // below 2 and 10…37 and lose those labels; ticks counted by index do not.
    const double duration = 40, width = 40 * 101;
    // 40 s in minors of 0.2 gives 200 intervals, so there are 201 ticks, with t = 0 at index 0 and
    // each whole second at index second · 5.
    const std::vector<RulerTick> ticks = rulerTicks(duration, width);
    ASSERT_EQ(ticks.size(), 201u);
    for (int second = 0; second <= 40; ++second) {
        SCOPED_TRACE(second);
        const RulerTick& tick = ticks[std::size_t(second) * 5];
        EXPECT_DOUBLE_EQ(tick.t, second);
        EXPECT_TRUE(tick.isMajor);
        // The last label would start within 30 points of the end.
        EXPECT_EQ(tick.hasLabel, second < 40);
    }
    // Every tick off a whole second must be minor. The 1e-9 nudge keeps a time a hair below an
    // integer from reading as a remainder near 1.
    for (const RulerTick& tick : ticks) {
        if (std::fmod(tick.t + 1e-9, 1.0) > 1e-6) {
            EXPECT_FALSE(tick.isMajor) << tick.t;
        }
    }
    // The tick at 1 s sits at x 101. A major is 8 tall at the ruler's foot (y 12 on a 20-pt ruler)
    // and a minor is 4 tall (y 16), both 1 wide. The label anchor is 4 points right of the tick,
    // at y 8.
    expectRect(rulerTickRect(ticks[5], 20), 101, 12, 1, 8, "major tick");
    expectRect(rulerTickRect(ticks[6], 20), 121.2, 16, 1, 4, "minor tick");
    EXPECT_EQ(rulerLabelAnchor(ticks[5], 20), QPointF(105, 8));
}

TEST(TimelineRuler, NoLabelWithinThirtyPointsOfTheEnd) {
    // 5 points a second: steps 10 and 2; the 30-s tick lies exactly at W - 30.
    const std::vector<RulerTick> ticks = rulerTicks(36, 180);
    // 36 s in 2-s minors gives 18 intervals, so 19 ticks. Index 15 is 30 s at x 150, exactly 180 −
    // 30, so the 30-point rule excludes its own boundary.
    ASSERT_EQ(ticks.size(), 19u);
    EXPECT_TRUE(ticks[10].isMajor);  // 20 s at x 100
    EXPECT_TRUE(ticks[10].hasLabel);
    EXPECT_TRUE(ticks[15].isMajor);  // 30 s at x 150
    EXPECT_FALSE(ticks[15].hasLabel);
    EXPECT_DOUBLE_EQ(ticks.back().t, 36);
    // Coarser scales hit every major tick too, and the last tick is at or before the end.
    const std::vector<RulerTick> mid = rulerTicks(61, 61 * 50);
    EXPECT_TRUE(mid[60].isMajor);
    EXPECT_DOUBLE_EQ(mid[60].t, 60);
    EXPECT_LE(mid.back().t, 61);
}

TEST(TimelineRuler, BadDurationsDrawNothingOrABoundedRuler) {
    // Zero, negative or non-finite durations, and a NaN width, give no ticks at all.
    for (double duration : {0.0, -1.0, kNaN, kInf, -kInf}) EXPECT_TRUE(rulerTicks(duration, 800).empty()) << duration;
    EXPECT_TRUE(rulerTicks(10, kNaN).empty());

    const auto started = std::chrono::steady_clock::now();
    // 1e12 s over 1568 pt is far below 0.02 points a second, so the coarsest steps apply. Their
    // minors would still number in the billions, so the ruler must stride to keep the count within
    // kRulerTickLimit + 1, starting at 0 and ending no later than the duration.
    const std::vector<RulerTick> huge = rulerTicks(1e12, 1568);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));  // a hang guard, not a timing
    ASSERT_FALSE(huge.empty());
    EXPECT_LE(huge.size(), std::size_t(kRulerTickLimit) + 1);
    EXPECT_EQ(huge.front().t, 0);
    EXPECT_LE(huge.back().t, 1e12);
    for (const RulerTick& tick : huge) ASSERT_TRUE(tick.isMajor) << tick.t;  // strides are whole majors

    // Past the limit at the coarsest scale (a minor every 10 minutes): strides of
    // whole hours.
    const std::vector<RulerTick> long_ = rulerTicks(600.0 * (kRulerTickLimit + 10), 800);
    // Every remaining time must be a whole multiple of 3600 s, and the count must stay within
    // kRulerTickLimit.
    EXPECT_LE(long_.size(), std::size_t(kRulerTickLimit));
    for (const RulerTick& tick : long_) ASSERT_EQ(std::fmod(tick.t, 3600), 0) << tick.t;
}

// From 5 s to 3 hours, on a narrow and a wide editor: labelled ticks never lie
// closer than 40 points, so their texts ("2:05", "180:00") never run together;
// majors fall on whole multiples of the major step, and a ruler always keeps at
// least its label at 0.
TEST(TimelineRuler, LabelsStayFortyPointsApartAtAnyLength) {
    const double durations[] = {5, 12, 30, 59, 90, 180, 240, 600, 754, 1200, 1800, 2700, 3600, 5400, 7200, 10800};
    const double widths[] = {368, 768, 1000, 1888};
    for (double width : widths)
        for (double duration : durations) {
            SCOPED_TRACE(testing::Message() << duration << " s over " << width << " pt");
            // The steps are recomputed from the same points per second, so the test knows which
            // step counts as major for this ruler.
            const RulerSteps steps = rulerSteps(width / duration);
            const std::vector<RulerTick> ticks = rulerTicks(duration, width);
            ASSERT_FALSE(ticks.empty());
            EXPECT_TRUE(ticks.front().hasLabel);
            std::optional<double> previous;
            int labels = 0;
            for (const RulerTick& tick : ticks) {
                const double inMajors = tick.t / steps.major;
                // A tick is major exactly when its time is a whole number of major steps, within
                // 1e-9.
                EXPECT_EQ(tick.isMajor, std::abs(inMajors - std::round(inMajors)) < 1e-9) << tick.t;
                if (!tick.hasLabel) continue;
                ++labels;
                if (previous) {
                    // Each labelled tick's x must lie at least kRulerLabelSpacing past the
                    // previous labelled tick's x.
                    EXPECT_GE(tick.x - *previous, kRulerLabelSpacing) << tick.t;
                }
                previous = tick.x;
            }
            // Not so coarse that a ruler of a few minutes shows nothing between its ends.
            if (duration >= 60 && width >= 768) {
                EXPECT_GE(labels, 3);
            }
        }
}

TEST(TimelineKeyframeTrack, RampAndHoldRectangles) {
    // 10 points a second on a 109-pt track: bars are 20 tall, centred at 54.5.
    const TimeAxis axis(100, 1000);
    struct Case {
        const char* name;
        ZoomKeyframe k;
        double rampInX, rampInW, rampOutX, rampOutW, holdX, holdW;
    } cases[] = {
        {"plain", keyframe(10, 20, 1), 100, 10, 190, 10, 110, 80},
        {"shorter than both ramps: half the span each, a 2-pt hold", keyframe(10, 11, 1), 100, 5, 105, 5, 105, 2},
        {"span under a point: 1-pt ramps", keyframe(10, 10.05, 0.01), 100, 1, 100.4, 1, 100.1, 2},
        {"no transition: 1-pt ramps at the ends, hold over the span", keyframe(10, 20, 0), 100, 1, 200, 1, 100, 100},
        {"ending before it starts", keyframe(20, 10, 1), 200, 1, 150, 1, 150, 2},
        {"before the start of the track", keyframe(-10, 5, 1), 0, 1, 40, 10, 0, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // keyframeGeometry takes the track height 109 and the edge hit width 14, and bars are 20
        // tall from y 44.5, that is (109 − 20) / 2. A 1-s ramp is 10 pt, so for 10–20 s the ramp
        // in covers 100–110, the hold 110–190 and the ramp out 190–200. In these cases ramps go no
        // narrower than 1 pt and the hold no narrower than 2, and a start before 0 clamps to x 0.
        const KeyframeGeometry g = keyframeGeometry(c.k, axis, 109, 14);
        expectRect(g.rampIn, c.rampInX, 44.5, c.rampInW, 20, "ramp in");
        expectRect(g.rampOut, c.rampOutX, 44.5, c.rampOutW, 20, "ramp out");
        expectRect(g.hold, c.holdX, 44.5, c.holdW, 20, "hold");
    }
    // The start edge is 3 wide, centred on x 100. The end edge's hit area is the hit width 14
    // centred on x 200, and 4 points taller than the bar at each side: 28 tall from y 40.5. A
    // 10-pt track gets 6-pt bars.
    const KeyframeGeometry g = keyframeGeometry(keyframe(10, 20, 1), axis, 109, 14);
    expectRect(g.startEdge, 98.5, 44.5, 3, 20, "start edge");
    expectRect(g.endEdgeHit, 193, 40.5, 14, 28, "end edge hit area");
    EXPECT_DOUBLE_EQ(barHeight(10), 6);
}

TEST(TimelineKeyframeTrack, TrimAndCutGeometry) {
    const TimeAxis axis(100, 1000);
    const Constants c;
    TrimState trim;
    // With nothing trimmed there is no overlay. The in bar is 6 wide centred on x 0 and set 2
    // points in from top and bottom. The out handle's hit area is 16 wide, centred on x 1000, over
    // the full height.
    TrimGeometry g = trimGeometry(trim, axis, 109, c, false, false);
    EXPECT_FALSE(g.hasOverlay);
    EXPECT_FALSE(g.inTrimmed);
    EXPECT_FALSE(g.outTrimmed);
    expectRect(g.inBar, -3, 2, 6, 105, "in bar on the left edge");
    expectRect(g.outHit, 992, 0, 16, 109, "out hit area on the right edge");

    trim.inPoint = 0.005;  // dims less than a point, but the handle counts as untrimmed
    g = trimGeometry(trim, axis, 109, c, false, false);
    ASSERT_TRUE(g.inDim.has_value());
    // 0.005 s at 10 points a second is a dim 0.05 pt wide.
    EXPECT_NEAR(g.inDim->width(), 0.05, 1e-12);
    EXPECT_FALSE(g.inTrimmed);
    // Passing true as the first flag makes the same in point count as trimmed.
    EXPECT_TRUE(trimGeometry(trim, axis, 109, c, true, false).inTrimmed);

    trim = {};
    trim.outPoint = 100;  // set at the end: trimmed, nothing dimmed
    g = trimGeometry(trim, axis, 109, c, false, false);
    EXPECT_TRUE(g.outTrimmed);
    EXPECT_FALSE(g.outDim.has_value());
    trim.outPoint = 80;
    ASSERT_TRUE(trimGeometry(trim, axis, 109, c, false, false).outDim.has_value());
    // An out point at 80 s dims from x 800 to the track's end at 1000.
    expectRect(*trimGeometry(trim, axis, 109, c, false, false).outDim, 800, 0, 200, 109, "out dim");

    trim = {};
    trim.cutSegments.push_back({Uuid::generate(), 40, 50});
    g = trimGeometry(trim, axis, 109, c, false, false);
    EXPECT_TRUE(g.hasOverlay);  // present but empty
    EXPECT_FALSE(g.inDim || g.outDim);

    // cutRect maps a range to a full-height rectangle, so 40–50 s gives 400–500. A span under a
    // point widens to 1 pt centred on its middle (400.25). A reversed span becomes 1 pt at the
    // midpoint of its ends (450), and a range past the duration stops at x 1000.
    expectRect(cutRect({Uuid::generate(), 40, 50}, axis, 109), 400, 0, 100, 109, "cut");
    expectRect(cutRect({Uuid::generate(), 40, 40.05}, axis, 109), 400.25 - 0.5, 0, 1, 109, "tiny cut");
    expectRect(cutRect({Uuid::generate(), 50, 40}, axis, 109), 449.5, 0, 1, 109, "reversed cut");
    expectRect(cutRect({Uuid::generate(), 90, 300}, axis, 109), 900, 0, 100, 109, "cut past the end");

    // pendingCutGeometry takes the marker time, then the playhead time. Equal times leave a 1-pt
    // span at x 300. A playhead at 20 s spans 200–300, and the 1.5-pt marker line stays centred on
    // the marker at 300.
    PendingCutGeometry pending = pendingCutGeometry(30, 30, axis, 109);
    expectRect(pending.span, 300, 0, 1, 109, "marker on the playhead");
    pending = pendingCutGeometry(30, 20, axis, 109);
    expectRect(pending.span, 200, 0, 100, 109, "playhead left of the marker");
    expectRect(pending.markerLine, 299.25, 0, 1.5, 109, "marker line stays");
}

TEST(TimelineCurveTrack, CurveZoomLevel) {
    ZoomKeyframe k = keyframe(0, 10);
    k.rect = Rect(0, 0, 480, 270);
    // Without curve points the level is the video width, 1920, over the keyframe rect's width, so
    // 480 gives 4. A zero width gives 1 rather than dividing by zero.
    EXPECT_DOUBLE_EQ(curveZoomLevel(k, 3, 1920), 4);
    k.rect = Rect(0, 0, 0, 270);
    EXPECT_DOUBLE_EQ(curveZoomLevel(k, 3, 1920), 1);
    k.zoomCurve = {point(6, 4), point(2, 2)};  // stored out of order: read sorted
    struct Case {
        double t, level;
    } cases[] = {{0, 2}, {2, 2}, {3, 2.5}, {4, 3}, {6, 4}, {9, 4}};
    // Read sorted, the points are (2, 2) and (6, 4). Before the first the level holds at 2, after
    // the last it holds at 4, and between them it runs straight, so 3 s gives 2.5.
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(curveZoomLevel(k, c.t, 1920), c.level) << c.t;
    k.zoomCurve = {point(5, 3)};
    // A single point holds its level at every time.
    EXPECT_DOUBLE_EQ(curveZoomLevel(k, 0, 1920), 3);
    EXPECT_DOUBLE_EQ(curveZoomLevel(k, 9, 1920), 3);
}

TEST(TimelineCurveTrack, CurveSamples) {
    const TimeAxis axis(100, 1000);
    const LevelAxis levels(110, 6);
    struct Case {
        const char* name;
        ZoomKeyframe k;
        std::size_t count;
        double first, middle, last;  // levels at the first, middle and last sample
    } cases[] = {
        {"empty curve, ramps of 1 s",
         [] {
             auto k = keyframe(10, 20, 1);
             k.rect = Rect(0, 0, 640, 360);
             return k;
         }(),
         51, 1, 3, 1},
        {"empty curve wider than the video: below level 1, unclamped",
         [] {
             auto k = keyframe(10, 20, 0);
             k.rect = Rect(0, 0, 3840, 360);
             return k;
         }(),
         51, 0.5, 0.5, 0.5},
        {"unclamped above the top",
         [] {
             auto k = keyframe(10, 20, 1);
             k.rect = Rect(0, 0, 192, 108);
             return k;
         }(),
         51, 1, 10, 1},
        {"one point",
         [] {
             auto k = keyframe(10, 20, 1);
             k.zoomCurve = {point(12, 2.5)};
             return k;
         }(),
         51, 1, 2.5, 1},
        {"no transition: no easing",
         [] {
             auto k = keyframe(10, 20, 0);
             k.zoomCurve = {point(15, 2)};
             return k;
         }(),
         51, 2, 2, 2},
        {"transition over half the span: ramps meet",
         [] {
             auto k = keyframe(10, 20, 8);
             k.zoomCurve = {point(15, 3)};
             return k;
         }(),
         51, 1, 3, 1},
        {"end equals start: a 1-pt lane, two intervals",
         [] {
             auto k = keyframe(10, 10, 1);
             k.zoomCurve = {point(10, 2)};
             return k;
         }(),
         3, 2, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each 10-s span here is sampled in 50 intervals (51 points) from the keyframe's start x
        // to its end x, and a zero-length span gets two intervals. With a transition, the first
        // and last samples sit at level 1 and the ramps rise to the curve. Without one, the
        // curve's level reaches both ends. Levels come from the rect when the curve is empty (640
        // gives 3, 192 gives 10) and are not clamped to the axis.
        const std::vector<QPointF> samples = curveSamples(c.k, axis, levels, 1920);
        ASSERT_EQ(samples.size(), c.count);
        EXPECT_NEAR(samples.front().y(), levels.y(c.first), 1e-9);
        EXPECT_NEAR(samples[samples.size() / 2].y(), levels.y(c.middle), 1e-9);
        EXPECT_NEAR(samples.back().y(), levels.y(c.last), 1e-9);
        EXPECT_NEAR(samples.front().x(), axis.x(c.k.timestamp), 1e-9);
        EXPECT_NEAR(samples.back().x(), axis.x(c.k.endTime), 1e-9);
    }
    // Halfway up the ramp in, half the level's rise.
    ZoomKeyframe k = keyframe(10, 20, 2);
    k.zoomCurve = {point(15, 3)};
    const std::vector<QPointF> samples = curveSamples(k, axis, levels, 1920);  // 50 intervals of 0.2 s
    // The ramp in runs over 10–12 s, so sample 5, at 11 s, is half way up: 1 + (3 − 1) / 2 = 2.
    EXPECT_NEAR(samples[5].y(), levels.y(2), 1e-9);
    // guideLevels lists the whole levels from 2 up to the maximum, dropping a fraction, so 4.5
    // stops at 4.
    EXPECT_EQ(guideLevels(6), (std::vector<double>{2, 3, 4, 5, 6}));
    EXPECT_EQ(guideLevels(4.5), (std::vector<double>{2, 3, 4}));
}

TEST(TimelineDrag, EdgeLimits) {
    const ZoomKeyframe k = keyframe(10, 20, 1);
    struct Case {
        const char* name;
        double t, start, end;
    } cases[] = {
        {"inside", 15, 15, 15},
        {"past the other edge: 0.1 s kept", 25, 19.9, 25},
        {"before the other edge", 5, 5, 10.1},
        {"left of the track", -3, 0, 10.1},
        {"right of the track", 130, 19.9, 100},
    };
    // draggedStart and draggedEnd each clamp the pointer time: the start to [0, end − 0.1] and the
    // end to [start + 0.1, duration]. With 10–20 s, a drag to 25 leaves the start at 19.9, and one
    // to 5 leaves the end at 10.1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(draggedStart(k, c.t), c.start);
        EXPECT_DOUBLE_EQ(draggedEnd(k, c.t, 100), c.end);
    }
}

TEST(TimelineDrag, CurvePointLimits) {
    const ZoomKeyframe k = keyframe(10, 20, 2);  // hold interval [12, 18]
    const ZoomCurvePoint p = point(15, 2);
    struct Case {
        const char* name;
        double t, z, time, level;
    } cases[] = {
        {"inside", 14, 3, 14, 3},        {"into the ramp in", 11, 3, 12, 3},   {"into the ramp out", 19.5, 3, 18, 3},
        {"above the top", 15, 9, 15, 6}, {"below the bottom", 15, 0.2, 15, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // draggedCurvePoint keeps the point's id and clamps its time to the hold interval, here
        // [12, 18] from a 2-s transition, and its level to [1, 6].
        const ZoomCurvePoint moved = draggedCurvePoint(k, p, c.t, c.z, 6);
        EXPECT_EQ(moved.id, p.id);
        EXPECT_DOUBLE_EQ(moved.time, c.time);
        EXPECT_DOUBLE_EQ(moved.zoomLevel, c.level);
    }
    // Ramps meeting in the middle hold a point there.
    EXPECT_DOUBLE_EQ(draggedCurvePoint(keyframe(10, 20, 7), p, 11, 2, 6).time, 15);

    struct TapCase {
        const char* name;
        ZoomKeyframe k;
        double t;
        bool adds;
    } taps[] = {
        {"on the start of the hold", k, 12, true},
        {"on the end of the hold", k, 18, true},
        {"just inside the ramp in", k, 11.999, false},
        {"just inside the ramp out", k, 18.001, false},
        {"middle of meeting ramps", keyframe(10, 20, 7), 15, true},
        {"beside the middle of meeting ramps", keyframe(10, 20, 7), 15.01, false},
    };
    for (const TapCase& c : taps) {
        SCOPED_TRACE(c.name);
        // tappedCurvePoint adds a point only on the hold interval, ends included, or exactly at
        // the midpoint where overlapping ramps meet. The requested level 7 comes back clamped to
        // the maximum 6.
        const std::optional<ZoomCurvePoint> added = tappedCurvePoint(c.k, c.t, 7, 6);
        ASSERT_EQ(added.has_value(), c.adds);
        if (added) {
            EXPECT_DOUBLE_EQ(added->time, c.t);
            EXPECT_DOUBLE_EQ(added->zoomLevel, 6);
        }
    }
    // Each added point gets a fresh id, even for the same tap.
    EXPECT_NE(tappedCurvePoint(k, 15, 2, 6)->id, tappedCurvePoint(k, 15, 2, 6)->id);
}

TEST(TimelineHitTest, FrontToBack) {
    Values v;
    v.duration = 100;
    ZoomKeyframe k1 = keyframe(10, 20, 1), k2 = keyframe(20, 40, 1), k3 = keyframe(0, 5, 1);
    k1.zoomCurve = {point(15, 3)};
    // List order sets stacking: k2 comes after k1 and so wins where k1's end edge and k2's start
    // edge share x 200.
    v.keyframes = {k3, k1, k2};
    const TimeRange cut{Uuid::generate(), 60, 70};
    v.trimState.cutSegments = {cut};
    const TimeAxis axis(100, 1000);
    const Constants c;
    const double H = 109;
    struct Case {
        const char* name;
        QPointF at;
        KeyframeTrackHit hit;
    } cases[] = {
        {"out handle", {1000, 54}, {KeyframeTrackPart::trimOut, {}}},
        {"in handle over an edge at 0", {2, 54}, {KeyframeTrackPart::trimIn, {}}},
        {"edge of the later keyframe on top", {200, 54}, {KeyframeTrackPart::startEdge, k2.id}},
        {"end edge", {50, 54}, {KeyframeTrackPart::endEdge, k3.id}},
        {"start edge hit area", {106, 54}, {KeyframeTrackPart::startEdge, k1.id}},
        {"hold bar", {150, 54}, {KeyframeTrackPart::holdBar, k1.id}},
        {"above the bar", {150, 30}, {KeyframeTrackPart::background, {}}},
        {"cut region", {650, 54}, {KeyframeTrackPart::cutRegion, cut.id}},
        {"background", {550, 54}, {KeyframeTrackPart::background, {}}},
    };
    // Trim handles come before keyframes, so the in handle at x 2 beats k3's start edge at 0. An
    // edge's 14-wide hit area reaches past the bar, so x 106 still hits k1's start at 100. y 30 is
    // above the 44.5–64.5 bar, and the cut is hit only where nothing else is.
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        EXPECT_EQ(hitKeyframeTrack(v, axis, H, c, cs.at), cs.hit);
    }
    // With a zero-duration axis everything reads as background.
    EXPECT_EQ(hitKeyframeTrack(v, TimeAxis(0, 1000), H, c, {150, 54}).part, KeyframeTrackPart::background);

    const LevelAxis levels(110, 6);
    // A point hit reports both the keyframe's and the point's ids, and still hits 3 points right
    // and 1 down. Elsewhere within k1's span the curve track reports k1's lane.
    EXPECT_EQ(hitCurveTrack(v, axis, levels, {150, levels.y(3)}),
              (CurveTrackHit{CurveTrackPart::pointHandle, k1.id, k1.zoomCurve[0].id}));
    EXPECT_EQ(hitCurveTrack(v, axis, levels, {153, levels.y(3) + 1}).part, CurveTrackPart::pointHandle);
    EXPECT_EQ(hitCurveTrack(v, axis, levels, {150, 90}), (CurveTrackHit{CurveTrackPart::lane, k1.id, {}}));
    EXPECT_EQ(hitCurveTrack(v, axis, levels, {550, 50}).part, CurveTrackPart::background);
}

}  // namespace
