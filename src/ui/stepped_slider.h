// SteppedSlider: a horizontal slider over a closed range with a step, tinted
// amber. The user's drag or click yields low + i·step, rounded to the step's
// decimals, and emits valueChanged; setValue stores any value as given (no
// signal, no clamping) and the knob shows it clamped to the track's ends.
//   auto* s = new SteppedSlider(12, 120, 2);  s->setValue(settings.cursorSize);
//   connect(s, &SteppedSlider::valueChanged, this, [&](double v) { settings.cursorSize = v; });
#pragma once

#include <QWidget>

class SteppedSlider : public QWidget {
    Q_OBJECT

public:
    static constexpr double kKnobDiameter = 16;
    static constexpr double kTrackHeight = 4;
    static constexpr int kHeight = 20;

    SteppedSlider(double low, double high, double step, QWidget* parent = nullptr);

    double low() const { return low_; }
    double high() const { return high_; }
    double step() const { return step_; }
    double value() const { return value_; }
    // Stores `value` as it is (an out-of-range value shows at the nearer end).
    void setValue(double value);

    // Pure geometry and stepping, shared with the tests.
    // Number of decimals of a step (0.01 → 2, 0.5 → 1, 2 → 0).
    static int decimalsOf(double step);
    // The stepped value nearest to `fraction` (0…1) of the range.
    static double valueAtFraction(double low, double high, double step, double fraction);
    // Where a value sits on the track, 0…1 (clamped).
    static double fractionOf(double low, double high, double value);

    // The knob's centre x and the track's usable span in widget coordinates.
    double knobCentreX() const;
    double trackLeft() const;
    double trackRight() const;
    // The stepped value for a pointer at widget x.
    double valueAtX(double x) const;

    QSize sizeHint() const override { return {160, kHeight}; }
    QSize minimumSizeHint() const override { return {40, kHeight}; }

signals:
    // The user moved the slider to `value`.
    void valueChanged(double value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void moveTo(double x);

    double low_;
    double high_;
    double step_;
    double value_;
    bool dragging_ = false;
};
