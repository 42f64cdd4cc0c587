/*
 * Implements a horizontal slider whose pointer positions become stepped values through static
 * helpers. valueAtX turns a widget x into a fraction of the track. valueAtFraction snaps that
 * fraction to low + i·step and rounds it to the step's decimals, and fractionOf maps a value back
 * to the knob's place. Press, move and release all go through moveTo, which emits valueChanged
 * only when the snapped value differs; setValue stores silently. The track is inset by half the
 * knob's diameter at each end so the knob stays inside the widget.
 */
#include "ui/stepped_slider.h"

#include <algorithm>
#include <cmath>

#include <QMouseEvent>
#include <QPainter>

#include "ui/theme.h"

SteppedSlider::SteppedSlider(double low, double high, double step, QWidget* parent)
    : QWidget(parent), low_(low), high_(std::max(high, low)), step_(step), value_(low) {
    setFocusPolicy(Qt::NoFocus);
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Like every control that is not a button or a chip, it keeps the arrow.
}

void SteppedSlider::setValue(double value) {
    if (value == value_) return;
    value_ = value;
    update();
}

int SteppedSlider::decimalsOf(double step) {
    for (int d = 0; d < 9; ++d) {
        const double scaled = std::abs(step) * std::pow(10.0, d);
        if (std::abs(scaled - std::round(scaled)) < 1e-9 * std::max(1.0, scaled)) return d;
    }
    return 9;
}

double SteppedSlider::valueAtFraction(double low, double high, double step, double fraction) {
    fraction = std::clamp(fraction, 0.0, 1.0);
    double v = low + fraction * (high - low);
    if (step > 0) {
        // steps counts the whole steps that fit. The epsilon keeps (0.3 - 0) / 0.01, which
        // evaluates just under 30, counting as 30. Clamping i to steps keeps the value in range
        // when the step does not divide it.
        const double steps = std::floor((high - low) / step + 1e-9);
        const double i = std::clamp(std::round((v - low) / step), 0.0, steps);
        v = low + i * step;
        const double scale = std::pow(10.0, decimalsOf(step));
        // Rounding to the step's decimals removes float noise, e.g. low 0, high 1, step 0.1 and
        // fraction 0.3 give i = 3, and 3 · 0.1 = 0.30000000000000004 becomes 0.3.
        v = std::round(v * scale) / scale;
    }
    return v;
}

double SteppedSlider::fractionOf(double low, double high, double value) {
    // An empty range, or one with NaN bounds, puts the knob at the left end.
    if (!(high > low)) return 0;
    return std::clamp((value - low) / (high - low), 0.0, 1.0);
}

double SteppedSlider::trackLeft() const { return kKnobDiameter / 2; }
// Never less than trackLeft, so a widget narrower than the knob gives a zero span, and valueAtX
// then yields low.
double SteppedSlider::trackRight() const { return std::max(trackLeft(), width() - kKnobDiameter / 2); }

double SteppedSlider::knobCentreX() const {
    return trackLeft() + fractionOf(low_, high_, value_) * (trackRight() - trackLeft());
}

double SteppedSlider::valueAtX(double x) const {
    const double span = trackRight() - trackLeft();
    const double fraction = span > 0 ? (x - trackLeft()) / span : 0;
    return valueAtFraction(low_, high_, step_, fraction);
}

void SteppedSlider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double cy = height() / 2.0;
    // The drawn track reaches half its height past each end of the usable span, so its rounded
    // caps sit under the knob's extreme centres.
    const QRectF track(trackLeft() - kTrackHeight / 2, cy - kTrackHeight / 2, trackRight() - trackLeft() + kTrackHeight,
                       kTrackHeight);
    const double kx = knobCentreX();
    const QColor tint = isEnabled() ? Theme::accent() : Theme::withOpacity(Theme::accent(), 0.4);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgbF(1, 1, 1, 0.14f));
    p.drawRoundedRect(track, kTrackHeight / 2, kTrackHeight / 2);
    p.setBrush(tint);
    // The accent-filled part runs from the track's left edge to the knob's centre.
    p.drawRoundedRect(QRectF(track.left(), track.top(), kx - track.left(), kTrackHeight), kTrackHeight / 2,
                      kTrackHeight / 2);
    const QRectF knob(kx - kKnobDiameter / 2, cy - kKnobDiameter / 2, kKnobDiameter, kKnobDiameter);
    p.setBrush(QColor(0, 0, 0, 60));
    // A translucent dark copy 0.75 px lower serves as the knob's shadow.
    p.drawEllipse(knob.translated(0, 0.75));
    p.setBrush(dragging_ ? QColor(225, 225, 228) : QColor(Qt::white));
    p.drawEllipse(knob);
}

void SteppedSlider::mousePressEvent(QMouseEvent* event) {
    // Only a left press on an enabled slider starts a drag; the press already jumps the value to
    // the pointer.
    if (event->button() != Qt::LeftButton || !isEnabled()) return QWidget::mousePressEvent(event);
    dragging_ = true;
    moveTo(event->position().x());
}

void SteppedSlider::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) return QWidget::mouseMoveEvent(event);
    moveTo(event->position().x());
}

void SteppedSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragging_) return QWidget::mouseReleaseEvent(event);
    moveTo(event->position().x());
    dragging_ = false;
    update();
}

void SteppedSlider::moveTo(double x) {
    const double v = valueAtX(x);
    // The repaint happens even when the value is unchanged, so the darker pressed knob shows as
    // soon as dragging starts.
    update();
    if (v == value_) return;
    value_ = v;
    emit valueChanged(value_);
}
