/*
 * Tests how trimming maps recording time to export time. makeExportPlan turns a trim, a duration
 * and an fps into kept ranges, each with its frame count, first frame and output offset.
 * remapKeyframes and remapEvents move zoom keyframes and cursor events onto output time, or drop
 * them. logNumber and logFixed2 format numbers for the log. Each test builds its own inputs, so
 * the tests share no state and can run in any order.
 */
#include "export/export_plan.h"
#include "export/log_number.h"
#include "export/output_remapping.h"

#include <gtest/gtest.h>

namespace {

// Each call generates a new id, so cuts built in one list never share an id.
TimeRange cut(double s, double e) { return TimeRange{Uuid::generate(), s, e}; }

}  // namespace

// A TrimState here is written as {in point, out point or none, cuts}.
TEST(ExportTimeline, FrameCountsPerRangeAndInTotal) {
    struct Case {
        const char* name;
        TrimState trim;
        double duration;
        int fps;
        std::vector<int64_t> frameCounts;
        std::vector<double> offsets;
    };
    // Worked cases: 2.06 s with 1.01–1.05 cut leaves two 1.01 s ranges, and 30.3 frames rounds up
    // to 31 each. Cuts 3–4, 1–2 and 1.5–2.5 at 10 fps merge to [1, 2.5) and [3, 4), which keeps
    // [0, 1), [2.5, 3) and [4, 5): 10, 5 and 10 frames at offsets 0, 1 and 1.5. In the float dust
    // case, 0.2 s × 30 must give 6 frames, not 7.
    const Case cases[] = {
        {"2.5 s at 60", {}, 2.5, 60, {150}, {0}},
        {"0.01 s range at 30 still shows a frame", {0.5, 0.51, {}}, 10, 30, {1}, {0}},
        {"two 1.01 s ranges at 30 round up each", {0, 2.06, {cut(1.01, 1.05)}}, 5, 30, {31, 31}, {0, 1.01}},
        {"a cut shorter than a frame is dropped", {0, {}, {cut(1.01, 1.02)}}, 5, 30, {150}, {0}},
        {"out point and cut past the end", {0, 60, {cut(4, 9)}}, 5, 30, {120}, {0}},
        {"float dust does not add a frame", {0.1, {}, {cut(0.3, 0.7)}}, 1.0, 30, {6, 9}, {0, 0.2}},
        {"cuts out of order and overlapping",
         {0, {}, {cut(3, 4), cut(1, 2), cut(1.5, 2.5)}},
         5,
         10,
         {10, 5, 10},
         {0, 1, 1.5}},
    };
    // The ranges must sit back to back in output frames: each firstFrame equals the sum of the
    // counts before it, and totalFrames equals the whole sum.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ExportPlan plan = makeExportPlan(c.trim, c.duration, c.fps);
        ASSERT_EQ(plan.ranges.size(), c.frameCounts.size());
        int64_t first = 0;
        for (size_t i = 0; i < plan.ranges.size(); ++i) {
            EXPECT_EQ(plan.ranges[i].frameCount, c.frameCounts[i]) << "range " << i;
            EXPECT_EQ(plan.ranges[i].firstFrame, first) << "range " << i;
            EXPECT_NEAR(plan.ranges[i].outputOffset, c.offsets[i], 1e-12) << "range " << i;
            first += c.frameCounts[i];
        }
        EXPECT_EQ(plan.totalFrames, first);
    }
    // In point 0 with a cut is trimmed; nothing kept gives no range.
    EXPECT_TRUE(makeExportPlan({0, {}, {cut(1, 2)}}, 5, 30).trimmed);
    // A default trim keeps everything, so the plan is not marked trimmed.
    EXPECT_FALSE(makeExportPlan({}, 5, 30).trimmed);
    // A cut over the whole 5 s leaves no range, and so does an in point at 6 s, past the end.
    EXPECT_TRUE(makeExportPlan({0, {}, {cut(0, 5)}}, 5, 30).ranges.empty());
    EXPECT_TRUE(makeExportPlan({6, {}, {}}, 5, 30).ranges.empty());
}

// A keyframe keeps in the export what of it the editor plays: an end in a cut or
// outside the in and out points closes up to the kept time beside it, so a zoom
// that touches a cut is not lost.
TEST(ExportTimeline, KeyframesMoveToOutputTimeOrDrop) {
    // Kept: [1, 3) and [4, 10) of a 10 s recording; output 0…8.
    const TrimState trim{1, {}, {cut(3, 4)}};
    // Only the two times are set; every other field keeps its default, and the test checks that
    // the id comes through unchanged.
    auto keyframe = [](double start, double end) {
        ZoomKeyframe k;
        k.timestamp = start;
        k.endTime = end;
        return k;
    };
    struct Case {
        const char* name;
        ZoomKeyframe keyframe;
        std::optional<std::pair<double, double>> expected;
    };
    // Output time is recording time minus the 1 s before the in point, and minus another second
    // after the cut. For example, 5 → 3, and 8 → 6.
    const Case cases[] = {
        {"inside the first range", keyframe(1.5, 2.5), std::pair{0.5, 1.5}},
        {"across the cut", keyframe(2, 5), std::pair{1.0, 3.0}},
        {"starts before the in point", keyframe(0.5, 2), std::pair{0.0, 1.0}},
        {"starts inside the cut", keyframe(3.5, 6), std::pair{2.0, 4.0}},
        {"ends at the start of the cut", keyframe(2, 3), std::pair{1.0, 2.0}},
        {"ends inside the cut", keyframe(2, 3.5), std::pair{1.0, 2.0}},
        {"ends at the recording's end", keyframe(8, 10), std::pair{6.0, 8.0}},
        {"ends past the recording's end", keyframe(8, 12), std::pair{6.0, 8.0}},
        {"no length, at a kept time", keyframe(2, 2), std::pair{1.0, 1.0}},
        {"wholly inside the cut", keyframe(3.2, 3.8), std::nullopt},
        {"wholly before the in point", keyframe(0.2, 0.8), std::nullopt},
        {"wholly past the recording's end", keyframe(10, 11), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The recording lasts 10 s, so times past 10 clamp to output 8 or are dropped.
        const auto mapped = remapKeyframes({c.keyframe}, trim, 10);
        if (!c.expected) {
            EXPECT_TRUE(mapped.empty());
            continue;
        }
        ASSERT_EQ(mapped.size(), 1u);
        EXPECT_DOUBLE_EQ(mapped[0].timestamp, c.expected->first);
        EXPECT_DOUBLE_EQ(mapped[0].endTime, c.expected->second);
        EXPECT_EQ(mapped[0].id, c.keyframe.id);
    }

    // Points inside the cut go; the others move; order and other fields stay.
    ZoomKeyframe k = keyframe(2, 6);
    // The points at 2.5 s and 3.5 s: 3.5 lies inside the cut and goes, while 2.5 → 1.5 and 5 → 3.
    // Of the waypoints, 3.2 goes and 4 → 2.0, the start of the second range.
    k.zoomCurve = {ZoomCurvePoint{Uuid::generate(), 2.5, 2}, ZoomCurvePoint{Uuid::generate(), 3.5, 3},
                   ZoomCurvePoint{Uuid::generate(), 5, 1.5}};
    k.waypoints = {ZoomWaypoint{3.2, 10, 20}, ZoomWaypoint{4, 30, 40}};
    const auto mapped = remapKeyframes({k}, trim, 10);
    ASSERT_EQ(mapped.size(), 1u);
    ASSERT_EQ(mapped[0].zoomCurve.size(), 2u);
    EXPECT_DOUBLE_EQ(mapped[0].zoomCurve[0].time, 1.5);
    EXPECT_EQ(mapped[0].zoomCurve[0].id, k.zoomCurve[0].id);
    EXPECT_DOUBLE_EQ(mapped[0].zoomCurve[1].time, 3.0);
    EXPECT_DOUBLE_EQ(mapped[0].zoomCurve[1].zoomLevel, 1.5);
    ASSERT_EQ(mapped[0].waypoints.size(), 1u);
    EXPECT_DOUBLE_EQ(mapped[0].waypoints[0].time, 2.0);
    EXPECT_DOUBLE_EQ(mapped[0].waypoints[0].centerX, 30);
}

TEST(ExportTimeline, EventsMoveToOutputTimeOrDrop) {
    // The output is [0, 1) and [2, 5), so 1.0 and 1.5 fall in the cut, and 5.0 and 6.0 fall at or
    // past the out point.
    const TrimState trim{0, 5, {cut(1, 2)}};
    std::vector<CursorEvent> events;
    for (double t : {0.5, 1.0, 1.5, 2.0, 4.9, 5.0, 6.0}) {
        CursorEvent e;
        e.timestamp = t;
        // x tracks the timestamp, so the kept event with x = 20 can be identified as the one from
        // 2.0 s.
        e.x = t * 10;
        events.push_back(e);
    }
    const auto mapped = remapEvents(events, trim, 10);
    ASSERT_EQ(mapped.size(), 3u);
    EXPECT_DOUBLE_EQ(mapped[0].timestamp, 0.5);
    EXPECT_DOUBLE_EQ(mapped[1].timestamp, 1.0);  // 2.0 is the second range's start
    EXPECT_DOUBLE_EQ(mapped[1].x, 20);
    EXPECT_DOUBLE_EQ(mapped[2].timestamp, 3.9);
}

TEST(ExportTimeline, LogNumbersReadBackAsTheSameDouble) {
    struct Case {
        double value;
        const char* text;
    };
    // Integers still get ".0", and other values print with the fewest digits that read back as the
    // same double.
    const Case cases[] = {{2.5, "2.5"},
                          {60, "60.0"},
                          {0, "0.0"},
                          {0.1, "0.1"},
                          {1.0 / 3, "0.3333333333333333"},
                          {0.1 + 0.2, "0.30000000000000004"},
                          {-1, "-1.0"}};
    for (const Case& c : cases) {
        EXPECT_EQ(logNumber(c.value), c.text);
    }
    // The double nearest 1.005 lies just below it, so two decimals give 1.00.
    EXPECT_EQ(logFixed2(1.005), "1.00");
    EXPECT_EQ(logFixed2(12.5), "12.50");
}

// Events are mapped with the kept ranges made once; the answers must be the model's
// outputTime() for every instant, at range edges and with cuts given out of order,
// overlapping or outside the in and out points.
TEST(ExportTimeline, EventsMapAsTheModelsOutputTime) {
    const TrimState trims[] = {
        {0, std::nullopt, {}},
        {0.5, 8, {cut(6, 7), cut(1, 2), cut(1.5, 3), cut(-1, 0.7), cut(7.5, 9)}},
        {2, 2.5, {}},
        {0, 5, {cut(0, 5)}},
    };
    for (size_t i = 0; i < std::size(trims); ++i) {
        SCOPED_TRACE("trim " + std::to_string(i));
        std::vector<CursorEvent> events;
        // The sweep runs from −1 s to 11 s in 0.1 s steps, so it crosses both ends of the 10 s
        // recording and every cut edge.
        for (int k = -10; k <= 110; ++k) {
            CursorEvent e;
            e.timestamp = k / 10.0;
            events.push_back(e);
        }
        const auto mapped = remapEvents(events, trims[i], 10);
        // mapped holds only the kept events, in input order, so this walks it in step with the
        // events that outputTime keeps.
        size_t next = 0;
        for (const CursorEvent& e : events) {
            const auto expected = outputTime(trims[i], e.timestamp, 10);
            if (!expected) continue;
            ASSERT_LT(next, mapped.size()) << "t " << e.timestamp;
            // The times are compared exactly: the mapping must give the very same double as
            // outputTime.
            EXPECT_EQ(mapped[next].timestamp, *expected) << "t " << e.timestamp;
            ++next;
        }
        EXPECT_EQ(next, mapped.size());
    }
}
