/*
 * Draws an animated on/off switch whose knob position and track colour both come from one eased
 * value, 0 off to 1 on. setChecked sets that value at once and emits nothing. A left press
 * followed by a left release inside the widget flips the state, animates the value towards the new
 * end and emits toggled. Each change of the animated value calls update, so paintEvent redraws the
 * current frame.
 */
#include "ui/switch_toggle.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "ui/animation.h"
#include "ui/theme.h"

SwitchToggle::SwitchToggle(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(kFrameWidth, kFrameHeight);
    // Like every control that is not a button or a chip, it keeps the arrow.
    knob_ = new EaseAnimation(Ease::Curve::EaseInOut, 0.15, 0, this);
    connect(knob_, &ValueAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

void SwitchToggle::setChecked(bool checked) {
    if (checked == checked_) return;
    checked_ = checked;
    // A change from the model lands at once; the user's flip slides (below).
    knob_->setValue(checked ? 1 : 0);
    update();
}

QRectF SwitchToggle::trackRect() const {
    // The 26.6 × 15.4 track is centred in the 40 × 22 frame, leaving 6.7 px at each side and 3.3
    // px above and below.
    return QRectF((width() - kTrackWidth) / 2, (height() - kTrackHeight) / 2, kTrackWidth, kTrackHeight);
}

void SwitchToggle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = trackRect();
    const double t = knob_->value();
    const QColor off = QColor::fromRgbF(1, 1, 1, 0.16f);
    // The track blends from 16 % white to the accent as t goes from 0 to 1; a disabled switch
    // draws it at half opacity.
    QColor fill = Animations::mix(off, Theme::accent(), t);
    if (!isEnabled()) fill = Theme::withOpacity(fill, 0.5);
    const double r = track.height() / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(track, r, r);

    // Here inset is 1.05 px and the knob is 15.4 - 2.1 = 13.3 px, so its left edge moves from
    // track.left() + 1.05 to track.right() - 14.35.
    const double inset = 1.5 * kScale;
    const double d = track.height() - 2 * inset;
    const double x = Animations::mix(track.left() + inset, track.right() - inset - d, t);
    const QRectF knob(x, track.top() + inset, d, d);
    p.setBrush(QColor(0, 0, 0, 50));
    p.drawEllipse(knob.translated(0, 0.5));
    p.setBrush(pressed_ ? QColor(225, 225, 228) : QColor(Qt::white));
    p.drawEllipse(knob);
}

void SwitchToggle::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !isEnabled()) return QWidget::mousePressEvent(event);
    pressed_ = true;
    update();
}

void SwitchToggle::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressed_) return QWidget::mouseReleaseEvent(event);
    pressed_ = false;
    update();
    // A release outside the widget cancels the flip, but the pressed shade has already been
    // cleared above.
    if (!rect().contains(event->position().toPoint())) return;
    checked_ = !checked_;
    knob_->animateTo(checked_ ? 1 : 0);
    emit toggled(checked_);
}
