/*
 * Animates single doubles for the interface on the main thread. ValueAnimation drives a 16 ms
 * precise timer and measures time since animateTo, less its delay. On each tick it asks the
 * subclass's sample for a value and velocity, emits valueChanged when the value moves and finished
 * when sample reports done. SpringAnimation samples a closed-form damped spring whose end time
 * settlingTime finds once in begin; EaseAnimation maps the elapsed fraction of its duration
 * through Ease::value. PulseAnimation runs its own timer and folds elapsed time into alternating
 * half-periods. A shared atomic flag turns motion off, and each animation then lands on its target
 * (pulses on `to`).
 */
#include "ui/animation.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>

#include <QPointF>

namespace {

// Read by every animateTo and every frame; atomic, so a store from another thread is not a data
// race.
std::atomic<bool> animationsOn{true};

// Frames at about 60 a second; the value follows the wall clock, so a late frame
// only skips ahead.
constexpr int kFrameMs = 16;

// y of a cubic Bézier from (0, 0) to (1, 1) with control points (x1, y1), (x2, y2)
// at the x = p. Kept for ease-in and ease-out: QEasingCurve's Bézier solver is off
// from the exact curve by up to 2.6e-4 near their flat ends (ease-in-out: 1.5e-5,
// so that one is Qt's).
double bezier(double x1, double y1, double x2, double y2, double p) {
    // One coordinate of the curve in Bernstein form with the end points fixed at 0 and 1: 3u²s·a +
    // 3us²·b + s³.
    const auto coord = [](double a, double b, double s) {
        const double u = 1 - s;
        return 3 * u * u * s * a + 3 * u * s * s * b + s * s * s;
    };
    double lo = 0, hi = 1, s = p;
    // Sixty halvings of [0, 1] leave an interval near 2^-60, finer than a double resolves there;
    // with both control x values in 0…1, x(s) rises monotonically, so bisection finds the single
    // s.
    for (int i = 0; i < 60; ++i) {  // x(s) is increasing: bisection is exact enough
        s = (lo + hi) / 2;
        if (coord(x1, x2, s) < p) lo = s;
        else hi = s;
    }
    // The curve's y at the parameter s whose x equals p.
    return coord(y1, y2, (lo + hi) / 2);
}

}  // namespace

namespace Animations {

void setEnabled(bool enabled) { animationsOn.store(enabled); }
bool enabled() { return animationsOn.load(); }

// No clamping: mix(10, 20, 0.25) is 12.5, and t above 1 extrapolates past `to`.
double mix(double from, double to, double t) { return from + (to - from) * t; }

QColor mix(const QColor& from, const QColor& to, double t) {
    // Both colours go to RGB first, so colours given in other specs still mix channel by channel;
    // alpha mixes too.
    const QColor a = from.toRgb(), b = to.toRgb();
    return QColor::fromRgbF(float(mix(a.redF(), b.redF(), t)), float(mix(a.greenF(), b.greenF(), t)),
                            float(mix(a.blueF(), b.blueF(), t)), float(mix(a.alphaF(), b.alphaF(), t)));
}

}  // namespace Animations

namespace Ease {

double value(Curve curve, double p) {
    p = std::clamp(p, 0.0, 1.0);
    // The end points return exactly 0 and 1, without the Bézier solver's error.
    if (p == 0 || p == 1) return p;
    switch (curve) {
    case Curve::Linear: return p;
    case Curve::EaseIn: return bezier(0.42, 0, 1, 1, p);
    case Curve::EaseOut: return bezier(0, 0, 0.58, 1, p);
    case Curve::EaseInOut: {
        // Built once on first use; initialisation of a function-local static is thread-safe in
        // C++.
        static const QEasingCurve easeInOut = easingCurve(Curve::EaseInOut);
        return easeInOut.valueForProgress(p);
    }
    }
    // Reached only for a value outside the four enumerators.
    return p;
}

QEasingCurve easingCurve(Curve curve) {
    // Each Bézier case adds one segment with its two control points and the end (1, 1); Linear
    // returns a plain linear curve instead.
    QEasingCurve c(QEasingCurve::BezierSpline);
    switch (curve) {
    case Curve::Linear: return QEasingCurve(QEasingCurve::Linear);
    case Curve::EaseIn: c.addCubicBezierSegment(QPointF(0.42, 0), QPointF(1, 1), QPointF(1, 1)); break;
    case Curve::EaseOut: c.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1)); break;
    case Curve::EaseInOut: c.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1)); break;
    }
    return c;
}

}  // namespace Ease

// --- ValueAnimation ---------------------------------------------------------

ValueAnimation::ValueAnimation(double delaySeconds, QObject* parent)
    : QObject(parent), delay_(std::max(0.0, delaySeconds)) {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(kFrameMs);
    // Each timeout calls tick; the timer runs only between animateTo and the end of the run.
    connect(&timer_, &QTimer::timeout, this, &ValueAnimation::tick);
}

void ValueAnimation::setValue(double value) {
    // Stopping and zeroing velocity makes a later animateTo start from rest at the new value;
    // finished is not emitted here.
    timer_.stop();
    velocity_ = 0;
    target_ = value;
    if (value_ != value) {
        value_ = value;
        emit valueChanged(value_);
    }
}

void ValueAnimation::animateTo(double target) {
    // Skips a repeat call toward the same target while running or when already there, so the clock
    // is not restarted. After stop(), the same target starts a new run.
    if (target == target_ && (isRunning() || value_ == target)) return;
    target_ = target;
    // finished is emitted even when the value did not move, for example when value_ already
    // equalled a new target_.
    if (!Animations::enabled() || value_ == target) {
        const bool moved = value_ != target;
        timer_.stop();
        velocity_ = 0;
        value_ = target;
        if (moved) emit valueChanged(value_);
        emit finished();
        return;
    }
    // begin receives the current velocity, so a spring retargeted mid-run keeps its motion.
    // Restarting the clock makes the delay apply again on every retarget.
    begin(value_, target, velocity_);
    clock_.start();
    timer_.start();
}

void ValueAnimation::stop() {
    timer_.stop();
    velocity_ = 0;
}

void ValueAnimation::tick() {
    // Seconds since animateTo, less the delay; during the delay ticks leave the value unchanged.
    const double elapsed = clock_.nsecsElapsed() / 1e9 - delay_;
    if (elapsed < 0) return;
    bool done = false;
    double velocity = 0;
    double v = sample(elapsed, velocity, done);
    // Turning animations off mid-run snaps to the target on the next tick.
    if (done || !Animations::enabled()) {
        v = target_;
        velocity = 0;
        done = true;
    }
    // Kept for the next begin, so a retarget inherits the velocity of the last frame.
    velocity_ = velocity;
    if (v != value_) {
        value_ = v;
        emit valueChanged(value_);
    }
    if (done) {
        timer_.stop();
        emit finished();
    }
}

// --- SpringAnimation --------------------------------------------------------

SpringAnimation::SpringAnimation(double response, double dampingFraction, double delaySeconds, QObject* parent)
    : ValueAnimation(delaySeconds, parent), response_(std::max(response, 1e-3)),
      damping_(std::max(dampingFraction, 0.0)) {}

SpringAnimation::Motion SpringAnimation::evaluate(double response, double dampingFraction, double from, double to,
                                                  double velocity, double t) {
    // Angular frequency of the undamped spring: response 0.25 s gives w0 = 2π/0.25 ≈ 25.1 rad/s.
    const double w0 = 2 * std::numbers::pi / std::max(response, 1e-3);
    const double z = std::max(dampingFraction, 0.0);
    // Solves x'' + 2·z·w0·x' + w0²·x = 0 for the displacement from the target, with x(0) = x0 and
    // x'(0) = v0.
    const double x0 = from - to;
    const double v0 = velocity;
    double x = 0, v = 0;
    // Critically damped: x = e^(−w0·t)(a + b·t), with b chosen so x'(0) = −w0·a + b equals v0. The
    // tolerance keeps near-1 values out of the branches that divide by wd or by r2 − r1.
    if (std::abs(z - 1) < 1e-9) {
        const double a = x0, b = v0 + w0 * x0;
        const double e = std::exp(-w0 * t);
        x = e * (a + b * t);
        v = e * (b - w0 * (a + b * t));
    } else if (z < 1) {
        // Underdamped: oscillates at the damped frequency wd; b follows from x'(0) = −k·a + b·wd =
        // v0.
        const double wd = w0 * std::sqrt(1 - z * z);
        const double a = x0, b = (v0 + z * w0 * x0) / wd, k = z * w0;
        const double e = std::exp(-k * t), c = std::cos(wd * t), s = std::sin(wd * t);
        x = e * (a * c + b * s);
        v = e * ((-k * a + b * wd) * c + (-k * b - a * wd) * s);
    } else {
        // Overdamped: two real decay rates r1 and r2. c1 + c2 = x0 and r1·c1 + r2·c2 = v0 give c2,
        // then c1.
        const double root = std::sqrt(z * z - 1);
        const double r1 = -w0 * (z - root), r2 = -w0 * (z + root);
        const double c2 = (v0 - r1 * x0) / (r2 - r1), c1 = x0 - c2;
        const double e1 = std::exp(r1 * t), e2 = std::exp(r2 * t);
        x = c1 * e1 + c2 * e2;
        v = r1 * c1 * e1 + r2 * c2 * e2;
    }
    return {to + x, v};
}

double SpringAnimation::settlingTime(double response, double dampingFraction, double from, double to, double velocity) {
    // The band scales with the larger of the distance and the distance the start velocity covers
    // in one response: 0 to 100 at rest gives eps 0.1.
    const double scale = std::max(std::abs(from - to), std::abs(velocity) * response);
    const double eps = std::max(scale * 1e-3, 1e-6);
    // Walk in small steps; the last time the motion is outside the band is the
    // settling time. Ten seconds bounds even a barely damped spring.
    const double step = std::min(response / 200, 1.0 / 480);
    double last = 0;
    for (double t = 0; t <= 10; t += step) {
        const Motion m = evaluate(response, dampingFraction, from, to, velocity, t);
        // t + step is the first sample after the last one outside the band; the motion stays
        // inside from there at this sampling resolution.
        if (std::abs(m.value - to) > eps || std::abs(m.velocity) > eps) last = t + step;
    }
    // last can exceed 10 by one step; the cap keeps the result at most 10 s.
    return std::min(last, 10.0);
}

void SpringAnimation::begin(double from, double to, double velocity) {
    from_ = from;
    to_ = to;
    startVelocity_ = velocity;
    // Computed once per run; sample compares elapsed time against it.
    settle_ = settlingTime(response_, damping_, from, to, velocity);
}

double SpringAnimation::sample(double seconds, double& velocity, bool& done) const {
    // From the settling time on, the result is exactly to_, so the run ends on its target.
    if (seconds >= settle_) {
        done = true;
        velocity = 0;
        return to_;
    }
    const Motion m = evaluate(response_, damping_, from_, to_, startVelocity_, seconds);
    velocity = m.velocity;
    return m.value;
}

// --- EaseAnimation ----------------------------------------------------------

EaseAnimation::EaseAnimation(Ease::Curve curve, double durationSeconds, double delaySeconds, QObject* parent)
    : ValueAnimation(delaySeconds, parent), curve_(curve), duration_(std::max(durationSeconds, 0.0)) {}

// The velocity is ignored: each ease run starts from rest.
void EaseAnimation::begin(double from, double to, double) {
    from_ = from;
    to_ = to;
}

double EaseAnimation::sample(double seconds, double& velocity, bool& done) const {
    velocity = 0;  // an ease restarts from rest when retargeted
    // A zero duration ends on the first tick after the delay.
    if (duration_ <= 0 || seconds >= duration_) {
        done = true;
        return to_;
    }
    // Here seconds / duration_ is below 1.
    return Animations::mix(from_, to_, Ease::value(curve_, seconds / duration_));
}

// --- PulseAnimation ---------------------------------------------------------

PulseAnimation::PulseAnimation(double from, double to, double halfPeriodSeconds, Ease::Curve curve, QObject* parent)
    : QObject(parent), from_(from), to_(to), half_(std::max(halfPeriodSeconds, 1e-3)), curve_(curve), value_(from) {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(kFrameMs);
    // Same frame timer as ValueAnimation, with no delay.
    connect(&timer_, &QTimer::timeout, this, &PulseAnimation::tick);
}

double PulseAnimation::valueAt(double from, double to, double halfPeriodSeconds, Ease::Curve curve, double seconds) {
    // Phase counts half-periods: half 0.5 s at 1.3 s gives phase 2.6, lap 2 (even, outward), eased
    // p = value(0.6). At 0.7 s, lap 1 is odd and runs from `to` back to `from`.
    const double phase = std::max(seconds, 0.0) / std::max(halfPeriodSeconds, 1e-3);
    const double lap = std::floor(phase);
    const double p = Ease::value(curve, phase - lap);
    const bool outward = std::fmod(lap, 2.0) == 0;
    return outward ? Animations::mix(from, to, p) : Animations::mix(to, from, p);
}

// Calling start again resets the clock to phase 0; the value first changes on the next tick.
void PulseAnimation::start() {
    running_ = true;
    // With animations off the pulse stands at to_ with no timer, though running_ is true.
    if (!Animations::enabled()) {
        timer_.stop();
        set(to_);
        return;
    }
    clock_.start();
    timer_.start();
}

// Emits valueChanged only if the value was away from from_.
void PulseAnimation::stop() {
    running_ = false;
    timer_.stop();
    set(from_);
}

void PulseAnimation::tick() {
    // Turned off mid-run it stops and stands at to_; turning animations back on does not resume it
    // until start().
    if (!Animations::enabled()) {
        timer_.stop();
        set(to_);
        return;
    }
    set(valueAt(from_, to_, half_, curve_, clock_.nsecsElapsed() / 1e9));
}

void PulseAnimation::set(double value) {
    // Suppresses duplicate signals, for example repeated to_ while animations are off.
    if (value == value_) return;
    value_ = value;
    emit valueChanged(value_);
}
