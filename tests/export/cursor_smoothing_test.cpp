#include "export/cursor_smoothing.h"
#include "cursor_events.h"

#include <cmath>

#include <gtest/gtest.h>

namespace {

// One spring chase of `steps` equal substeps over dt from rest at `from` towards
// `to` on one axis: velocity first, then position with the new velocity.
double chase(const CursorSpring& s, double from, double to, double dt, int steps) {
    double p = from;
    double v = 0;
    const double h = dt / steps;
    for (int i = 0; i < steps; ++i) {
        v += h * (s.stiffness * (to - p) - s.damping * v) / s.mass;
        p += h * v;
    }
    return p;
}

}  // namespace

TEST(CursorSmoothing, PresetSprings) {
    struct Case {
        CursorSmoothingPreset preset;
        double m, c, k;
    };
    const Case cases[] = {
        {CursorSmoothingPreset::slow, 3, 20, 80},
        {CursorSmoothingPreset::medium, 1.5, 26, 170},
        {CursorSmoothingPreset::fast, 1, 34, 300},
        {CursorSmoothingPreset::rapid, 0.6, 44, 500},
    };
    for (const Case& c : cases) {
        const auto spring = cursorSpring(c.preset);
        ASSERT_TRUE(spring) << storedString(c.preset);
        EXPECT_EQ(spring->mass, c.m) << storedString(c.preset);
        EXPECT_EQ(spring->damping, c.c) << storedString(c.preset);
        EXPECT_EQ(spring->stiffness, c.k) << storedString(c.preset);
    }
    EXPECT_FALSE(cursorSpring(CursorSmoothingPreset::none));
}

// Two events: the forward pass chases the second target, the backward pass the
// first, each in ceil(dt / 1 ms) substeps, and each sample is the mean of both.
TEST(CursorSmoothing, IntervalsAreCutIntoMillisecondSubsteps) {
    struct Case {
        CursorSmoothingPreset preset;
        double dt;
        int steps;
    };
    const Case cases[] = {
        {CursorSmoothingPreset::medium, 0.0167, 17},  // 16.7 -> 17 steps of 0.0167 / 17
        {CursorSmoothingPreset::slow, 0.0167, 17},   {CursorSmoothingPreset::rapid, 0.004, 4},
        {CursorSmoothingPreset::fast, 0.0005, 1},  // shorter than a step: one step
        {CursorSmoothingPreset::medium, 0.25, 250},  {CursorSmoothingPreset::medium, 0.5, 500},
    };
    const double height = 1000;
    for (const Case& c : cases) {
        const CursorSpring spring = *cursorSpring(c.preset);
        const auto samples = smoothCursorEvents({event(0, 100, 200), event(c.dt, 300, 100)}, c.preset, height);
        ASSERT_EQ(samples.size(), 2u);
        // Targets y-up: (100, 800) then (300, 900).
        const double f1x = chase(spring, 100, 300, c.dt, c.steps);
        const double f1y = chase(spring, 800, 900, c.dt, c.steps);
        const double b0x = chase(spring, 300, 100, c.dt, c.steps);
        const double b0y = chase(spring, 900, 800, c.dt, c.steps);
        const std::string name = std::string(storedString(c.preset)) + " dt " + std::to_string(c.dt);
        EXPECT_NEAR(samples[0].x, (100 + b0x) / 2, 1e-9) << name;
        EXPECT_NEAR(samples[0].y, (800 + b0y) / 2, 1e-9) << name;
        EXPECT_NEAR(samples[1].x, (f1x + 300) / 2, 1e-9) << name;
        EXPECT_NEAR(samples[1].y, (f1y + 900) / 2, 1e-9) << name;
        EXPECT_EQ(samples[1].timestamp, c.dt) << name;
        // A wrong step count would be visible.
        if (c.steps > 1) {
            EXPECT_GT(std::abs(chase(spring, 100, 300, c.dt, c.steps - 1) - f1x), 1e-7) << name;
        }
    }
}

// A pause of 1 s or more, or two events at the same time, restart the spring at the
// later target: isolated events keep their targets exactly.
TEST(CursorSmoothing, GapsAndEqualTimesRestartTheSpring) {
    struct Case {
        const char* name;
        double secondTime;
    };
    const Case cases[] = {{"gap of 1 s", 1.0}, {"gap of 3 s", 3.0}, {"same time", 0.0}, {"earlier (unsorted)", -0.5}};
    for (const Case& c : cases) {
        const auto samples =
            smoothCursorEvents({event(0, 10, 10), event(c.secondTime, 500, 400)}, CursorSmoothingPreset::slow, 1000);
        ASSERT_EQ(samples.size(), 2u) << c.name;
        EXPECT_EQ(samples[0].x, 10) << c.name;
        EXPECT_EQ(samples[0].y, 990) << c.name;
        EXPECT_EQ(samples[1].x, 500) << c.name;
        EXPECT_EQ(samples[1].y, 600) << c.name;
    }
    // Just under a second still chases.
    const auto chased = smoothCursorEvents({event(0, 10, 10), event(0.9, 500, 400)}, CursorSmoothingPreset::slow, 1000);
    EXPECT_NE(chased[1].x, 500);
}

TEST(CursorSmoothing, ClicksAreHitExactly) {
    struct Case {
        CursorEventType type;
        bool snaps;
    };
    // The recorder writes a left click as leftMouseDown: it snaps like a click.
    const Case cases[] = {
        {CursorEventType::leftClick, true},     {CursorEventType::rightClick, true},
        {CursorEventType::leftMouseDown, true}, {CursorEventType::leftMouseUp, false},
        {CursorEventType::move, false},         {CursorEventType::scroll, false},
        {CursorEventType::keyDown, false},
    };
    for (const Case& c : cases) {
        const std::vector<CursorEvent> events{event(0, 0, 0), event(0.016, 200, 50), event(0.032, 400, 300, c.type),
                                              event(0.048, 420, 310), event(0.064, 900, 700)};
        const auto samples = smoothCursorEvents(events, CursorSmoothingPreset::medium, 1080);
        ASSERT_EQ(samples.size(), events.size());
        const bool onTarget = samples[2].x == 400 && samples[2].y == 1080 - 300;
        EXPECT_EQ(onTarget, c.snaps) << storedString(c.type) << " sample " << samples[2].x << ", " << samples[2].y;
    }
}

TEST(CursorSmoothing, NoneFlipsTheRecordedPositions) {
    const std::vector<CursorEvent> events{event(0, 5, 10), event(0.01, 50, 20, CursorEventType::leftClick),
                                          event(2, 70, 1000), event(2, 0, 0)};
    const auto samples = smoothCursorEvents(events, CursorSmoothingPreset::none, 1080);
    ASSERT_EQ(samples.size(), events.size());
    for (size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(samples[i], (SmoothedCursorSample{events[i].timestamp, events[i].x, 1080 - events[i].y})) << i;
    }
}

TEST(CursorSmoothing, OneEventAndNone) {
    EXPECT_TRUE(smoothCursorEvents({}, CursorSmoothingPreset::medium, 1080).empty());
    for (auto preset : {CursorSmoothingPreset::none, CursorSmoothingPreset::slow, CursorSmoothingPreset::rapid}) {
        const auto samples = smoothCursorEvents({event(3, 12, 34)}, preset, 100);
        ASSERT_EQ(samples.size(), 1u);
        EXPECT_EQ(samples[0], (SmoothedCursorSample{3, 12, 66})) << storedString(preset);
    }
}

// A smoothed move lags behind the recorded one and the average of the two passes
// stays between the targets: a fast jump is rounded, not overshot by much.
TEST(CursorSmoothing, SmoothsAJitteryPath) {
    std::vector<CursorEvent> events;
    for (int i = 0; i <= 60; ++i) events.push_back(event(i / 60.0, i * 10.0 + ((i % 2) ? 15 : -15), 500));
    const auto samples = smoothCursorEvents(events, CursorSmoothingPreset::slow, 1000);
    double rawJitter = 0;
    double smoothJitter = 0;
    for (int i = 10; i < 50; ++i) {
        rawJitter += std::abs(events[i + 1].x - 2 * events[i].x + events[i - 1].x);
        smoothJitter += std::abs(samples[i + 1].x - 2 * samples[i].x + samples[i - 1].x);
        EXPECT_DOUBLE_EQ(samples[i].y, 500);
    }
    EXPECT_LT(smoothJitter, rawJitter / 5);
}
