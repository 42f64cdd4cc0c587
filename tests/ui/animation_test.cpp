/*
 * Tests the spring, ease and pulse animations in two ways. Pure functions such as
 * SpringAnimation::evaluate and settlingTime are checked against the closed forms of a damped
 * oscillator. Live animations are driven through the Qt event loop with uiTestApp and waitUntil.
 * The Ease curves are checked against QEasingCurve's cubic Bézier and a table of exact values.
 * Animations::setEnabled is one global switch, so each live test turns it on through AnimationsOn
 * and leaves it off when done.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numbers>

#include <QElapsedTimer>
#include <QEasingCurve>

#include "ui/animation.h"
#include "widget_test_support.h"

namespace {

// Turns animations on for one test and off again afterwards.
struct AnimationsOn {
    AnimationsOn() { Animations::setEnabled(true); }
    // The destructor turns animations off again even when an ASSERT leaves the test early.
    ~AnimationsOn() { Animations::setEnabled(false); }
};

TEST(Spring, OvershootPeakAndSettlingFollowTheDampingFraction) {
    struct Case {
        double response;
        double damping;
    };
    // The cases cover under-damped springs (damping below 1), a critically damped one (1.0) and
    // over-damped ones (1.5 and 3.0).
    const Case cases[] = {{0.25, 0.9}, {0.3, 0.8},  {0.2, 0.7},  {0.8, 0.68},
                          {0.5, 0.3},  {0.35, 1.0}, {0.25, 1.5}, {1.0, 3.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "response " << c.response << ", damping " << c.damping);
        const double settle = SpringAnimation::settlingTime(c.response, c.damping, 0, 1, 0);
        double peak = 0, peakTime = 0;
        // Sampling every response/2000 seconds finds the peak time to within response/2000, well
        // inside the response/500 tolerance below.
        for (double t = 0; t <= settle + c.response; t += c.response / 2000) {
            const double v = SpringAnimation::evaluate(c.response, c.damping, 0, 1, 0, t).value;
            if (v > peak) {
                peak = v;
                peakTime = t;
            }
        }
        if (c.damping < 1) {
            // A damped oscillator of stiffness (2π/response)² and damping
            // 4πζ/response peaks at π/ωd, overshooting by exp(−ζπ/√(1−ζ²)).
            const double root = std::sqrt(1 - c.damping * c.damping);
            const double w0 = 2 * std::numbers::pi / c.response;
            // For damping 0.3, root is about 0.954, so the overshoot is exp(−0.3π/0.954) ≈ 0.372
            // of the distance.
            EXPECT_NEAR(peak - 1, std::exp(-c.damping * std::numbers::pi / root), 1e-3);
            // For response 0.25 and damping 0.9, w0 = 8π and root ≈ 0.436, so the peak comes at
            // about 0.287 s.
            EXPECT_NEAR(peakTime, std::numbers::pi / (w0 * root), c.response / 500);
        } else {
            EXPECT_LE(peak, 1.0 + 1e-12) << "no overshoot at or above critical damping";
        }
        // Settled: from then on within 0.1 % of the distance.
        for (double t = settle; t < settle + 2; t += 0.01)
            EXPECT_NEAR(SpringAnimation::evaluate(c.response, c.damping, 0, 1, 0, t).value, 1.0, 1e-3);
        EXPECT_LT(settle, 10.0);
    }
}

TEST(Spring, CriticallyDampedMatchesTheClosedForm) {
    // ζ = 1: x(t) = (1 + ω t) e^(−ω t) with ω = 2π/response; at t = response/2, ω t = π.
    const double v = SpringAnimation::evaluate(0.4, 1.0, 0, 1, 0, 0.2).value;
    // That is 1 − 4.1416 × 0.0432, about 0.821.
    EXPECT_NEAR(v, 1 - (1 + std::numbers::pi) * std::exp(-std::numbers::pi), 1e-9);
    // Starting with a velocity towards the target arrives sooner.
    EXPECT_GT(SpringAnimation::evaluate(0.4, 1.0, 0, 1, 5, 0.1).value,
              SpringAnimation::evaluate(0.4, 1.0, 0, 1, 0, 0.1).value);
}

TEST(Spring, RunningSpringOvershootsAndEndsExactlyOnTarget) {
    uiTestApp();
    AnimationsOn on;
    // A damping of 0.5 is under-damped, so the live spring must pass above 1. It must still stop
    // on exactly 1.0, since the check is EXPECT_EQ and not a tolerance.
    SpringAnimation spring(0.2, 0.5);
    double highest = 0;
    int finished = 0;
    QObject::connect(&spring, &ValueAnimation::valueChanged, [&](double v) { highest = std::max(highest, v); });
    QObject::connect(&spring, &ValueAnimation::finished, [&] { ++finished; });
    spring.animateTo(1.0);
    EXPECT_TRUE(spring.isRunning());
    // The ASSERT stops the test if the wait times out, before it reads the final value.
    ASSERT_TRUE(waitUntil([&] { return finished > 0; }));
    EXPECT_EQ(spring.value(), 1.0);
    EXPECT_EQ(finished, 1);
    EXPECT_GT(highest, 1.0);
    EXPECT_FALSE(spring.isRunning());
}

TEST(Spring, DelayHoldsTheStartingValue) {
    uiTestApp();
    AnimationsOn on;
    // The third argument is the delay, 0.3 s here. The first valueChanged must not come before 290
    // ms, a margin of 10 ms.
    SpringAnimation spring(0.1, 1.0, 0.3);
    QElapsedTimer clock;
    qint64 firstChangeMs = -1;
    QObject::connect(&spring, &ValueAnimation::valueChanged, [&](double) {
        if (firstChangeMs < 0) firstChangeMs = clock.elapsed();
    });
    clock.start();
    spring.animateTo(1.0);
    ASSERT_TRUE(waitUntil([&] { return !spring.isRunning(); }));
    EXPECT_GE(firstChangeMs, 290);
    EXPECT_EQ(spring.value(), 1.0);
}

TEST(Animations, SwitchedOffEveryChangeLandsAtOnce) {
    uiTestApp();
    // Unlike the live tests, this one runs with the switch off and does not use AnimationsOn.
    Animations::setEnabled(false);
    SpringAnimation spring(0.5, 0.8);
    EaseAnimation ease(Ease::Curve::EaseOut, 0.15);
    // Both kinds of animation go through the same ValueAnimation checks: one change, one finished
    // signal, and no time spent running.
    for (ValueAnimation* a : {static_cast<ValueAnimation*>(&spring), static_cast<ValueAnimation*>(&ease)}) {
        int changes = 0, finished = 0;
        QObject::connect(a, &ValueAnimation::valueChanged, [&](double) { ++changes; });
        QObject::connect(a, &ValueAnimation::finished, [&] { ++finished; });
        a->animateTo(0.75);
        EXPECT_EQ(a->value(), 0.75);
        EXPECT_FALSE(a->isRunning());
        EXPECT_EQ(changes, 1);
        EXPECT_EQ(finished, 1);
        a->animateTo(0.75);  // the same target again: nothing happens
        EXPECT_EQ(changes, 1);
    }
    PulseAnimation pulse(1.0, 0.3, 0.8);
    pulse.start();
    // With animations off, start() shows the pulse's second value and holds it there, and stop()
    // puts back the first.
    EXPECT_EQ(pulse.value(), 0.3);
    QCoreApplication::processEvents();
    EXPECT_EQ(pulse.value(), 0.3) << "a pulse stands still while animations are off";
    pulse.stop();
    EXPECT_EQ(pulse.value(), 1.0);
}

TEST(Ease, CurvesMatchTheirBeziers) {
    struct Case {
        Ease::Curve curve;
        QPointF c1, c2;
    };
    const Case cases[] = {{Ease::Curve::EaseIn, {0.42, 0}, {1, 1}},
                          {Ease::Curve::EaseOut, {0, 0}, {0.58, 1}},
                          {Ease::Curve::EaseInOut, {0.42, 0}, {0.58, 1}}};
    for (const Case& c : cases) {
        QEasingCurve reference(QEasingCurve::BezierSpline);
        reference.addCubicBezierSegment(c.c1, c.c2, QPointF(1, 1));
        // The loop bound is 1.0001 so that p still reaches 1 after many additions of 0.05.
        // easingCurve must match the reference far more closely (1e-6) than value does (2e-3).
        for (double p = 0; p <= 1.0001; p += 0.05) {
            EXPECT_NEAR(Ease::value(c.curve, p), reference.valueForProgress(p), 2e-3) << int(c.curve) << " at " << p;
            EXPECT_NEAR(Ease::easingCurve(c.curve).valueForProgress(p), reference.valueForProgress(p), 1e-6);
        }
        EXPECT_EQ(Ease::value(c.curve, 0), 0.0);
        EXPECT_EQ(Ease::value(c.curve, 1), 1.0);
        // Progress past 1 is read as 1.
        EXPECT_EQ(Ease::value(c.curve, 2), 1.0);
    }
    // EaseInOut passes through (0.5, 0.5), while EaseIn stays below that point and EaseOut above
    // it.
    EXPECT_NEAR(Ease::value(Ease::Curve::EaseInOut, 0.5), 0.5, 1e-9);
    EXPECT_LT(Ease::value(Ease::Curve::EaseIn, 0.5), 0.5);
    EXPECT_GT(Ease::value(Ease::Curve::EaseOut, 0.5), 0.5);
    EXPECT_EQ(Ease::value(Ease::Curve::Linear, 0.3), 0.3);
}

// The curves' values as the exact Bézier gives them (bisection to the last bit), so
// a change of how they are computed cannot move an animation by more than 2e-5 of
// its distance anywhere on this table.
TEST(Ease, CurvesKeepTheirExactValuesAtATableOfPoints) {
    struct Point {
        double p, easeIn, easeOut, easeInOut;
    };
    const Point points[] = {
        {0.050, 0.004474615, 0.082242204, 0.004829750}, {0.100, 0.017026610, 0.160572154, 0.019722454},
        {0.250, 0.093464651, 0.378138131, 0.129161931}, {0.333, 0.155888591, 0.487923539, 0.231310546},
        {0.500, 0.315356813, 0.684643187, 0.500000000}, {0.667, 0.512076461, 0.844111409, 0.768689454},
        {0.750, 0.621861869, 0.906535349, 0.870838069}, {0.900, 0.839427846, 0.982973390, 0.980277546},
        {0.950, 0.917757796, 0.995525385, 0.995170250},
    };
    // The EaseOut column mirrors the EaseIn column, easeOut(p) = 1 − easeIn(1 − p). At 0.25 and
    // 0.75, for example, 0.378138131 + 0.621861869 = 1.
    for (const Point& point : points) {
        SCOPED_TRACE(testing::Message() << "at " << point.p);
        EXPECT_NEAR(Ease::value(Ease::Curve::EaseIn, point.p), point.easeIn, 2e-5);
        EXPECT_NEAR(Ease::value(Ease::Curve::EaseOut, point.p), point.easeOut, 2e-5);
        EXPECT_NEAR(Ease::value(Ease::Curve::EaseInOut, point.p), point.easeInOut, 2e-5);
    }
}

TEST(Pulse, SwingsThereAndBackForever) {
    struct Case {
        double seconds;
        double expected;
    };
    // 1.0 → 0.3 over 0.8 s, eased in and out, then back.
    const Case cases[] = {{0, 1.0}, {0.4, 0.65}, {0.8, 0.3}, {1.2, 0.65}, {1.6, 1.0}, {2.4, 0.3}, {80.0, 1.0}};
    // At 0.4 s the pulse is halfway through its 0.8 s swing, where EaseInOut gives 0.5, so the
    // value is 1.0 − 0.5 × 0.7 = 0.65. At 80 s it has made 50 whole swings of 1.6 s and is back at
    // 1.0.
    for (const Case& c : cases)
        EXPECT_NEAR(PulseAnimation::valueAt(1.0, 0.3, 0.8, Ease::Curve::EaseInOut, c.seconds), c.expected, 1e-6)
            << c.seconds << " s";
}

TEST(Pulse, RunningPulseMovesBetweenItsEnds) {
    uiTestApp();
    AnimationsOn on;
    PulseAnimation pulse(0.94, 1.08, 0.1);
    double lowest = 2, highest = 0;
    QObject::connect(&pulse, &PulseAnimation::valueChanged, [&](double v) {
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
    });
    pulse.start();
    // Out and back at least once: it rose above the middle and came back below it.
    bool cameBack = false;
    // Thresholds close to each end (1.06 of 1.08, and 0.97 above 0.94) show a full swing out and
    // back, not just a start.
    ASSERT_TRUE(waitUntil([&] {
        if (highest > 1.06 && pulse.value() < 0.97) cameBack = true;
        return cameBack;
    }));
    // Every value the pulse gives stays within its two ends.
    EXPECT_GE(lowest, 0.94);
    EXPECT_LE(highest, 1.08);
    pulse.stop();
    EXPECT_FALSE(pulse.isRunning());
}

}  // namespace
