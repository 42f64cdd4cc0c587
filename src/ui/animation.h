// Animations of the interface: springs given as (response, dampingFraction,
// delay), timed ease curves and endless reversing pulses, each animating one
// double that a widget reads when it paints. Tests call
// Animations::setEnabled(false): every change then lands at once and pulses stand
// still at their second value.
//   auto* hover = new EaseAnimation(Ease::Curve::EaseOut, 0.15, 0, this);
//   connect(hover, &ValueAnimation::valueChanged, this, qOverload<>(&QWidget::update));
//   hover->animateTo(1.0);            // paint with hover->value()
//   SpringAnimation tab(0.25, 0.9);   // a tab switch: response 0.25 s, damping 0.9
#pragma once

#include <QColor>
#include <QEasingCurve>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace Animations {

// Whether changes animate (default true). Off, every animation ends at once.
void setEnabled(bool enabled);
bool enabled();

double mix(double from, double to, double t);
QColor mix(const QColor& from, const QColor& to, double t);

}  // namespace Animations

namespace Ease {

// The standard timing curves: cubic Béziers (0.42, 0, 1, 1), (0, 0, 0.58, 1) and
// (0.42, 0, 0.58, 1); linear is the identity.
enum class Curve { Linear, EaseIn, EaseOut, EaseInOut };

// The curve's eased progress for p in 0…1 (clamped).
double value(Curve curve, double p);
QEasingCurve easingCurve(Curve curve);

}  // namespace Ease

// One animated double: jumps with setValue, moves with animateTo. Emits
// valueChanged on every change (animated frames included) and finished when an
// animation reaches its target. Runs on the main thread.
class ValueAnimation : public QObject {
    Q_OBJECT

public:
    double value() const { return value_; }
    double target() const { return target_; }
    bool isRunning() const { return timer_.isActive(); }

    // Jumps to `value` at once, stopping any animation.
    void setValue(double value);
    // Moves to `target` with this animation's curve (at once while animations are
    // off). A target equal to the current one changes nothing.
    void animateTo(double target);
    void stop();

signals:
    void valueChanged(double value);
    void finished();

protected:
    explicit ValueAnimation(double delaySeconds, QObject* parent);
    // Prepares a run from `from` towards `to`, given the velocity now.
    virtual void begin(double from, double to, double velocity) = 0;
    // The value and velocity `seconds` after the run began (after its delay);
    // `done` is set once the value rests at the target.
    virtual double sample(double seconds, double& velocity, bool& done) const = 0;

private:
    void tick();

    double delay_;
    double value_ = 0;
    double target_ = 0;
    double velocity_ = 0;
    QTimer timer_;
    QElapsedTimer clock_;
};

// A spring of `response` seconds (the period of the undamped spring) and
// `dampingFraction` (1 critically damped, below 1 overshoots): stiffness
// (2π/response)², damping 4π·dampingFraction/response, mass 1. A new target while
// moving keeps the current velocity. It ends exactly on its target.
class SpringAnimation : public ValueAnimation {
    Q_OBJECT

public:
    SpringAnimation(double response, double dampingFraction, double delaySeconds = 0, QObject* parent = nullptr);

    double response() const { return response_; }
    double dampingFraction() const { return damping_; }

    struct Motion {
        double value;
        double velocity;
    };
    // The spring's position `seconds` into a move from `from` to `to` that starts
    // with `velocity` (closed form, no stepping).
    static Motion evaluate(double response, double dampingFraction, double from, double to, double velocity,
                           double seconds);
    // When that move rests: from then on it stays within 0.1 % of the distance
    // (at least 1e-6) of `to`, with a velocity below one such distance a second.
    static double settlingTime(double response, double dampingFraction, double from, double to, double velocity);

protected:
    void begin(double from, double to, double velocity) override;
    double sample(double seconds, double& velocity, bool& done) const override;

private:
    double response_;
    double damping_;
    double from_ = 0;
    double to_ = 0;
    double startVelocity_ = 0;
    double settle_ = 0;
};

// A timed ease from the current value to the target over `durationSeconds`.
class EaseAnimation : public ValueAnimation {
    Q_OBJECT

public:
    EaseAnimation(Ease::Curve curve, double durationSeconds, double delaySeconds = 0, QObject* parent = nullptr);

protected:
    void begin(double from, double to, double velocity) override;
    double sample(double seconds, double& velocity, bool& done) const override;

private:
    Ease::Curve curve_;
    double duration_;
    double from_ = 0;
    double to_ = 0;
};

// An endless reversing pulse: from `from` to `to` over `halfPeriodSeconds` with
// the curve, back again, and so on until stop(). While animations are off it
// stands still at `to`. value() is `from` before start().
class PulseAnimation : public QObject {
    Q_OBJECT

public:
    PulseAnimation(double from, double to, double halfPeriodSeconds, Ease::Curve curve = Ease::Curve::EaseInOut,
                   QObject* parent = nullptr);

    void start();
    // Stops and returns to `from`.
    void stop();
    bool isRunning() const { return running_; }
    double value() const { return value_; }

    // The pulse's value `seconds` after it started.
    static double valueAt(double from, double to, double halfPeriodSeconds, Ease::Curve curve, double seconds);

signals:
    void valueChanged(double value);

private:
    void tick();
    void set(double value);

    double from_;
    double to_;
    double half_;
    Ease::Curve curve_;
    double value_;
    bool running_ = false;
    QTimer timer_;
    QElapsedTimer clock_;
};
