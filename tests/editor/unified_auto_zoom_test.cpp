// The automatic zoom analysis: tuning values, segmenting, focus weights, region
// joining and the keyframes emitted, with the worked numbers of a 1920 × 1080 video.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "editor/unified_auto_zoom.h"
#include "../export/cursor_events.h"

namespace {

using namespace UnifiedAutoZoom;
using T = CursorEventType;

// Builds an InteractionEvent in the order timestamp, x, y, type; analyzeSegment takes these
// positions as they are, with no scale or flip.
InteractionEvent ie(double t, double x, double y, CursorEventType type) { return {t, x, y, type}; }

// The one focal point sits at the middle of the region's time span, so region(10, 11.5, …) puts it
// at 10.75, and the primary focus is the same x, y.
ZoomRegion region(double start, double end, double x, double y) {
    return ZoomRegion{start, end, {FocalPoint{(start + end) / 2, x, y}}, x, y};
}

// A 1920 × 1080 video with a same-aspect crop, scale 1.
KeyframeCanvas fullHdCanvas(double duration) {
    // The crop equals the video and the scale is 1, so keyframe rectangles come out in 1920 × 1080
    // video pixels, and the viewport is the video size divided by the tuning's divisor.
    return {.scale = 1,
            .videoWidth = 1920,
            .videoHeight = 1080,
            .cropWidth = 1920,
            .cropHeight = 1080,
            .duration = duration};
}

// The default intensity 0.5 gives the middle row of the tuning table: lead-in 0.6, post-roll and
// transition 1.15, divisor 2.15.
std::vector<ZoomKeyframe> keyframesFor(const std::vector<ZoomRegion>& regions, const std::vector<CursorEvent>& events,
                                       double duration, double a = 0.5) {
    return emitKeyframes(regions, events, fullHdCanvas(duration), a);
}

// At intensity 0.5 every value is the mean of its 0 and 1 ends, for example split gap (2.5 + 1.2)
// / 2 = 1.85 and lead-in (0.8 + 0.4) / 2 = 0.6; the typing gap stays 0.8 at all three.
TEST(UnifiedAutoZoom, TuningFollowsTheIntensity) {
    const struct {
        double a, split, join, divisor, leadIn, postRoll, transition, interval;
    } cases[] = {
        {0, 2.5, 3.0, 1.3, 0.8, 1.5, 1.5, 0.6},
        {0.5, 1.85, 2.25, 2.15, 0.6, 1.15, 1.15, 0.45},
        {1, 1.2, 1.5, 3.0, 0.4, 0.8, 0.8, 0.3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a);
        const Tuning t = tuning(c.a);
        EXPECT_DOUBLE_EQ(t.splitGap, c.split);
        EXPECT_DOUBLE_EQ(t.regionJoinGap, c.join);
        EXPECT_DOUBLE_EQ(t.viewportDivisor, c.divisor);
        EXPECT_DOUBLE_EQ(t.leadIn, c.leadIn);
        EXPECT_DOUBLE_EQ(t.postRoll, c.postRoll);
        EXPECT_DOUBLE_EQ(t.transition, c.transition);
        EXPECT_DOUBLE_EQ(t.waypointInterval, c.interval);
        EXPECT_DOUBLE_EQ(t.typingGap, 0.8);
    }
}

TEST(UnifiedAutoZoom, WorkedNumbersOfAFullHdVideo) {
    const struct {
        double a, viewportWidth, viewportHeight, zoom;
    } cases[] = {
        {0.5, 1920 / 2.15, 1080 / 2.15, 2.15},
        {1, 640, 360, 3},
        {0, 1920 / 1.3, 1080 / 1.3, 1.3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a);
        // A zero-length region at the exact centre keeps edge clamping from shifting the
        // rectangle, so only the size is under test.
        const auto keyframes = keyframesFor({region(5, 5, 960, 540)}, {}, 30, c.a);
        ASSERT_EQ(keyframes.size(), 1u);
        EXPECT_NEAR(keyframes[0].rect.size.width, c.viewportWidth, 1e-9);
        EXPECT_NEAR(keyframes[0].rect.size.height, c.viewportHeight, 1e-9);
        EXPECT_NEAR(keyframes[0].zoomCurve[0].zoomLevel, c.zoom, 1e-12);
    }
    // Pins the rounded width against the exact division used in the table.
    EXPECT_NEAR(1920 / 2.15, 893.02, 0.01);
}

TEST(UnifiedAutoZoom, SegmentsSplitOnlyAfterMoreThanTheSplitGap) {
    // At 0.5 the split gap is 1.85 s; segments break only when the next counted event comes
    // strictly later than that.
    const double gap = tuning(0.5).splitGap;
    const struct {
        const char* name;
        std::vector<CursorEvent> events;
        size_t segments;
    } cases[] = {
        {"moves and button releases only", {event(0, 1, 1, T::move), event(1, 1, 1, T::leftMouseUp)}, 0},
        {"one click", {event(2, 1, 1, T::leftClick)}, 1},
        {"exactly the split gap apart", {event(1, 1, 1, T::scroll), event(1 + gap, 1, 1, T::scroll)}, 1},
        {"a hair more", {event(1, 1, 1, T::scroll), event(1 + gap + 1e-9, 1, 1, T::scroll)}, 2},
        {"moves between do not bridge a gap",
         {event(1, 1, 1, T::leftMouseDown), event(2, 1, 1, T::move), event(3.9, 1, 1, T::leftMouseDown)},
         2},
    };
    // Moves and button releases start no segment, and a move in between does not join two presses
    // 2.9 s apart, which is more than 1.85.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The arguments are the events, scale 1, video height 1080 and intensity 0.5.
        EXPECT_EQ(detectActivitySegments(c.events, 1, 1080, 0.5).size(), c.segments);
    }
}

TEST(UnifiedAutoZoom, SegmentPositionsBecomeVideoPixelsFromTheBottom) {
    // At scale 2 the click at (100, 200) becomes x = 200 and y = 1080 − 2 × 200 = 680, so
    // positions are scaled, then flipped against the video height; a single event gives a segment
    // whose start and end are both 1.
    const auto segments = detectActivitySegments({event(1, 100, 200, T::leftClick)}, 2, 1080, 0.5);
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_EQ(segments[0], (ActivitySegment{1, 1, 200, 1080 - 400}));
}

TEST(UnifiedAutoZoom, SegmentFocusWeighsClicksAndTypingRuns) {
    const struct {
        const char* name;
        std::vector<InteractionEvent> events;
        double focalX;
        double endTime;
    } cases[] = {
        {"click weight 3 at 0, scroll weight 1 at 400", {ie(0, 0, 0, T::leftClick), ie(1, 400, 0, T::scroll)}, 100, 1},
        // Three presses 0.5 s apart: one point of weight 3 at the first press.
        {"typing run of three",
         {ie(0, 0, 0, T::leftClick), ie(1, 400, 0, T::keyDown), ie(1.5, 800, 0, T::keyDown), ie(2, 900, 0, T::keyDown)},
         (3 * 0 + 3 * 400) / 6.0,
         2},
        {"two presses: two points of weight 1",
         {ie(0, 0, 0, T::leftClick), ie(1, 400, 0, T::keyDown), ie(1.5, 800, 0, T::keyDown)},
         (400 + 800) / 5.0,
         1.5},
        // Five presses with a 0.9 s pause after the second: two single presses, one run of 3.
        {"pause splits the run",
         {ie(0, 100, 0, T::keyDown), ie(0.5, 200, 0, T::keyDown), ie(1.4, 300, 0, T::keyDown),
          ie(1.9, 400, 0, T::keyDown), ie(2.4, 500, 0, T::keyDown)},
         (100 + 200 + 3 * 300) / 5.0,
         2.4},
        {"a click between presses does not break the run",
         {ie(0, 100, 0, T::keyDown), ie(0.5, 1000, 0, T::rightClick), ie(0.8, 200, 0, T::keyDown),
          ie(1.6, 300, 0, T::keyDown)},
         (3 * 1000 + 3 * 100) / 6.0,
         1.6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The segment runs from the first event's timestamp to the last one's.
        const auto segment = analyzeSegment(c.events);
        ASSERT_TRUE(segment);
        EXPECT_DOUBLE_EQ(segment->focalX, c.focalX);
        EXPECT_EQ(segment->startTime, c.events.front().timestamp);
        EXPECT_EQ(segment->endTime, c.endTime);
    }
    // An empty event list gives no segment.
    EXPECT_FALSE(analyzeSegment({}));
}

// Two segments join only when the second starts strictly less than the join gap (2.25 s at 0.5)
// after the first ends, and lies strictly less than 0.6 × the viewport width away (600 px for w =
// 1000).
TEST(UnifiedAutoZoom, RegionsJoinOnlyStrictlyWithinGapAndDistance) {
    const double w = 1000;
    const double gap = tuning(0.5).regionJoinGap;
    const struct {
        const char* name;
        ActivitySegment second;
        size_t regions;
    } cases[] = {
        {"close in time and place", {3, 4, 300, 0}, 1},
        {"exactly the join gap later", {2 + gap, 5, 0, 0}, 2},
        {"exactly 0.6 viewport away", {3, 4, 600, 0}, 2},
        {"just inside both", {2 + gap - 1e-9, 5, 599.999, 0}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // When the segments join, the region spans from the first start to the second end and
        // keeps both focal points. The primary x is the plain mean of the two, since the first
        // segment's x is 0.
        const auto regions = mergeIntoRegions({{1, 2, 0, 0}, c.second}, w, 0.5);
        ASSERT_EQ(regions.size(), c.regions);
        if (c.regions == 1) {
            EXPECT_EQ(regions[0].startTime, 1);
            EXPECT_EQ(regions[0].endTime, c.second.endTime);
            ASSERT_EQ(regions[0].focalPoints.size(), 2u);
            EXPECT_DOUBLE_EQ(regions[0].primaryFocalX, c.second.focalX / 2);
        }
    }
    // No segments give no regions.
    EXPECT_TRUE(mergeIntoRegions({}, w, 0.5).empty());
}

TEST(UnifiedAutoZoom, ASingleClickGivesOneCentredKeyframe) {
    // For the 0.5 tuning, the keyframe starts the 0.6 s lead-in before the click (4.4) and ends
    // 2.3 s, twice 1.15, after it (7.3). Its two zoom points sit one transition inside each end,
    // at 5.55 and 6.15.
    const auto keyframes = keyframesFor({region(5, 5, 960, 540)}, {}, 20);
    ASSERT_EQ(keyframes.size(), 1u);
    const ZoomKeyframe& k = keyframes[0];
    EXPECT_DOUBLE_EQ(k.timestamp, 4.4);
    EXPECT_DOUBLE_EQ(k.endTime, 7.3);
    EXPECT_DOUBLE_EQ(k.rect.midX(), 960);
    EXPECT_DOUBLE_EQ(k.rect.midY(), 540);
    ASSERT_EQ(k.zoomCurve.size(), 2u);
    EXPECT_DOUBLE_EQ(k.zoomCurve[0].time, 4.4 + 1.15);
    EXPECT_DOUBLE_EQ(k.zoomCurve[1].time, 7.3 - 1.15);
    EXPECT_NE(k.zoomCurve[0].id, k.zoomCurve[1].id);
    EXPECT_DOUBLE_EQ(k.transitionDuration, 1.15);
    EXPECT_EQ(k.easingType, EasingType::easeInOut);

    // Near the start and the end of the recording.
    const auto early = keyframesFor({region(0.2, 0.2, 960, 540)}, {}, 1.0);
    EXPECT_EQ(early[0].timestamp, 0);
    EXPECT_EQ(early[0].endTime, 1.0);
}

TEST(UnifiedAutoZoom, FocusNearAnEdgeGivesARectangleTouchingIt) {
    // The focus (10, 1075) lies inside half a viewport (≈ 446.5 by 251.2) of the left and upper
    // edges, so the rectangle is pushed in until it touches x = 0 and y = 1080.
    const auto keyframes = keyframesFor({region(1, 1, 10, 1075)}, {}, 20);
    ASSERT_EQ(keyframes.size(), 1u);
    EXPECT_NEAR(keyframes[0].rect.minX(), 0, 1e-9);
    EXPECT_NEAR(keyframes[0].rect.maxY(), 1080, 1e-9);
}

// Only moves between the region start (1.0) and its end plus the post-roll (2.15) count. A move
// must come late enough after the start, and far enough from the last waypoint, to become a
// waypoint. A waypoint centre is clamped so the viewport stays inside the video: 1900 becomes 1920
// − 446.5 ≈ 1473.5.
TEST(UnifiedAutoZoom, WaypointsFollowLargeLateMovesClamped) {
    // Half the 0.5-intensity viewport width, 1920 / 2.15 / 2 ≈ 446.5.
    const double halfW = 1920 / 2.15 / 2;
    const std::vector<CursorEvent> events = {
        event(0.9, 1900, 540, T::move),                                      // before the region: not considered
        event(1.0, 400, 540, T::leftClick), event(1.2, 1400, 540, T::move),  // far, but only 0.2 s after the start
        event(1.5, 1400, 540, T::move),                                      // far and late: waypoint
        event(1.7, 1600, 540, T::move),                                      // 200 px from the last waypoint: too close
        event(2.0, 1900, 540, T::move),                                      // far and late: waypoint, clamped
        event(2.3, 100, 540, T::move),                                       // after end + post-roll (2.15)
    };
    const auto keyframes = keyframesFor({region(1.0, 1.0, 400, 540)}, events, 20);
    ASSERT_EQ(keyframes.size(), 1u);
    const auto& wp = keyframes[0].waypoints;
    ASSERT_EQ(wp.size(), 2u);
    EXPECT_EQ(wp[0], (ZoomWaypoint{1.5, 1400, 540}));
    EXPECT_DOUBLE_EQ(wp[1].time, 2.0);
    EXPECT_DOUBLE_EQ(wp[1].centerX, 1920 - halfW);
}

TEST(UnifiedAutoZoom, EarlierRegionEndsAtPostRollWhenItWouldReachTheNext) {
    // The first keyframe would run to 1 + 2.3 = 3.3, past the second one's start at 3 − 0.6 = 2.4,
    // so it stops at its end plus the post-roll, 2.15. The second one's normal end, 5.3, is cut to
    // the 4.0 s duration.
    const auto keyframes = keyframesFor({region(1, 1, 300, 300), region(3, 3, 1500, 800)}, {}, 4.0);
    ASSERT_EQ(keyframes.size(), 2u);
    EXPECT_DOUBLE_EQ(keyframes[0].endTime, 1 + 1.15);
    EXPECT_DOUBLE_EQ(keyframes[1].timestamp, 2.4);
    EXPECT_DOUBLE_EQ(keyframes[1].endTime, 4.0);  // the last one stops at the duration
}

TEST(UnifiedAutoZoom, KeyframesStayWithinTheDuration) {
    // The first region's shortened end (its end + post-roll) would pass the 3.5 s
    // duration; a region past the end would start after it.
    const auto keyframes =
        keyframesFor({region(3, 3, 300, 300), region(3.4, 3.4, 1500, 800), region(12, 12, 900, 500)}, {}, 3.5);
    // The region at 12 would start at 11.4, after the 3.5 s end, and leaves nothing. The other two
    // leave a single keyframe from 2.4 to the duration.
    ASSERT_EQ(keyframes.size(), 1u);
    EXPECT_DOUBLE_EQ(keyframes[0].timestamp, 2.4);
    EXPECT_DOUBLE_EQ(keyframes[0].endTime, 3.5);
    // A region whose lead-in starts past the duration gives no keyframe.
    EXPECT_TRUE(keyframesFor({region(12, 12, 900, 500)}, {}, 10).empty());
}

// When a span is shorter than two transitions, both zoom points fall on its middle. For example,
// 120.854 to 121.506 gives 121.18, and 0 to 0.9 gives 0.45. The last case spans 2.6 s, more than 2
// × 1.15, so its points keep their full ramps at 10.55 and 12 − 1.15 = 10.85.
TEST(UnifiedAutoZoom, AKeyframeShorterThanItsTwoRampsKeepsItsCurveInsideItsSpanInOrder) {
    struct Span {
        double start, end, rampIn, rampOut;
    };
    const struct {
        const char* name;
        std::vector<ZoomRegion> regions;
        double duration;
        double a;
        std::vector<Span> expected;
    } cases[] = {
        // A click 0.052 s before the end of a 121.506 s take: 0.652 s of keyframe.
        {"cut by the end of the video",
         {region(121.454, 121.454, 960, 540)},
         121.506,
         0.5,
         {{120.854, 121.506, 121.18, 121.18}}},
        {"cut at both ends of a short video", {region(0.2, 0.2, 960, 540)}, 1.0, 0.5, {{0, 1.0, 0.5, 0.5}}},
        {"cut at both ends at full intensity", {region(0.1, 0.1, 960, 540)}, 0.9, 1.0, {{0, 0.9, 0.45, 0.45}}},
        // The first ends at its post-roll, before the next one's lead-in.
        {"cut by the next region in the middle",
         {region(1, 1, 300, 300), region(3, 3, 1500, 800)},
         20,
         0.5,
         {{0.4, 2.15, 1.275, 1.275}, {2.4, 5.3, 3.55, 4.15}}},
        {"long enough for both ramps near the end", {region(10, 11.5, 960, 540)}, 12, 0.5, {{9.4, 12, 10.55, 10.85}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto keyframes = keyframesFor(c.regions, {}, c.duration, c.a);
        ASSERT_EQ(keyframes.size(), c.expected.size());
        for (std::size_t i = 0; i < keyframes.size(); ++i) {
            const ZoomKeyframe& k = keyframes[i];
            const Span& e = c.expected[i];
            EXPECT_NEAR(k.timestamp, e.start, 1e-9);
            EXPECT_NEAR(k.endTime, e.end, 1e-9);
            ASSERT_EQ(k.zoomCurve.size(), 2u);
            EXPECT_NEAR(k.zoomCurve[0].time, e.rampIn, 1e-9);
            EXPECT_NEAR(k.zoomCurve[1].time, e.rampOut, 1e-9);
            // The order checks must hold for every case: the start is at least 0, the points sit
            // in order inside the span, and the end is at most the duration.
            EXPECT_LE(0, k.timestamp);
            EXPECT_LE(k.timestamp, k.zoomCurve[0].time);
            EXPECT_LE(k.zoomCurve[0].time, k.zoomCurve[1].time);
            EXPECT_LE(k.zoomCurve[1].time, k.endTime);
            EXPECT_LE(k.endTime, c.duration);
        }
    }
}

TEST(UnifiedAutoZoom, KeyframesCloserThanTheToleranceMerge) {
    // The second region's lead-in starts at 1.7, before the first keyframe's cut end at 2.15, and
    // the two become one keyframe from 0.4 to the second's end at 4.6.
    const auto keyframes = keyframesFor({region(1, 1, 300, 300), region(2.3, 2.3, 1500, 800)}, {}, 10);
    ASSERT_EQ(keyframes.size(), 1u);
    const ZoomKeyframe& k = keyframes[0];
    EXPECT_DOUBLE_EQ(k.timestamp, 0.4);
    EXPECT_DOUBLE_EQ(k.endTime, 2.3 + 2.3);
    // The focus 300 is less than half a viewport from the left edge, so the centre is clamped to
    // 446.5.
    EXPECT_DOUBLE_EQ(k.rect.midX(), 1920 / 2.15 / 2);  // the first one's focus (300), clamped
    std::vector<double> times;
    for (const auto& p : k.zoomCurve) times.push_back(p.time);
    // Both keyframes' curves are kept: two points each, four in all, still in time order.
    ASSERT_EQ(times.size(), 4u);
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
    // The first keyframe (0.4 to 2.15, cut short by the second) ramps over half
    // its span each way: its two points meet in its middle.
    EXPECT_DOUBLE_EQ(times[0], (0.4 + 2.15) / 2);
    EXPECT_DOUBLE_EQ(times[1], (0.4 + 2.15) / 2);
    EXPECT_DOUBLE_EQ(times[2], 1.7 + 1.15);
    EXPECT_DOUBLE_EQ(times[3], 4.6 - 1.15);
}

// Intensity 2 lies outside the 0 to 1 table, and the calls still accept it. Here the clicks 0.05 s
// apart stay two regions, yet they emit one keyframe whose merged waypoints must stay sorted.
TEST(UnifiedAutoZoom, MergedWaypointsStayInTimeOrder) {
    // At intensity 2 (the operations take any value) every click is its own
    // region and the regions' waypoint walks overlap in time.
    const std::vector<CursorEvent> events = {
        event(0.00, 100, 100, T::leftClick),
        event(0.05, 1500, 800, T::leftClick),
        event(0.06, 960, 540, T::move),
        event(0.09, 100, 100, T::move),
    };
    // The arguments are the events, scale 1, video height 1080 and intensity 2.
    const auto segments = detectActivitySegments(events, 1, 1080, 2);
    // 1920 / 4.7 ≈ 408.5 is the viewport width for the divisor 1.3 + 1.7 × a, the line that gives
    // 2.15 at 0.5 and 3 at 1.
    const auto regions = mergeIntoRegions(segments, 1920 / (1.7 * 2 + 1.3), 2);
    ASSERT_EQ(regions.size(), 2u);
    const auto keyframes = emitKeyframes(regions, events, fullHdCanvas(10), 2);
    ASSERT_EQ(keyframes.size(), 1u);
    const auto& wp = keyframes[0].waypoints;
    ASSERT_GE(wp.size(), 3u);
    EXPECT_TRUE(std::is_sorted(wp.begin(), wp.end(),
                               [](const ZoomWaypoint& a, const ZoomWaypoint& b) { return a.time < b.time; }));
}

TEST(UnifiedAutoZoom, NoRegionsNoKeyframes) {
    // Events alone produce nothing; keyframes come only from regions.
    EXPECT_TRUE(keyframesFor({}, {event(1, 1, 1, T::leftClick)}, 10).empty());
}

}  // namespace
