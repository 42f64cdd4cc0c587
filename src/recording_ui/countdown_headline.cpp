/*
 * Draws "Starting in N..." with only the number moving. On a change the old number rises and fades
 * out while the new one rises into place from below, driven by an eased 0.3 s value from 0 to 1.
 * setNumber records the previous number and restarts that value, and paintEvent reads it on each
 * frame. sizeHint measures the full translated text, so the layout resizes as the number of digits
 * changes.
 */
#include "recording_ui/countdown_headline.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

#include "ui/animation.h"
#include "ui/fonts.h"
#include "ui/theme.h"

namespace {

QFont headlineFont() { return Fonts::monospaced(28, Fonts::Weight::UltraLight); }

}  // namespace

CountdownHeadline::CountdownHeadline(QWidget* parent) : QWidget(parent) {
    roll_ = new EaseAnimation(Ease::Curve::EaseInOut, 0.3, 0, this);
    // Starting at rest at 1 means the first paint shows only the current number, with no trace of
    // previous_.
    roll_->setValue(1);
    connect(roll_, &ValueAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void CountdownHeadline::setNumber(int number, bool animated) {
    if (number == number_) return;
    previous_ = number_;
    number_ = number;
    // An unanimated change starts at 1, leaving nothing to roll. An animated one restarts from 0
    // even in the middle of a roll, so a quick second change cuts the first short. Example: 5 to 4
    // animated gives previous_ 5 and roll 0.
    roll_->setValue(animated ? 0 : 1);
    roll_->animateTo(1);
    updateGeometry();
    update();
}

QString CountdownHeadline::text() const { return tr("Starting in %1...").arg(number_); }

double CountdownHeadline::numberTransition() const { return roll_->value(); }

QSize CountdownHeadline::sizeHint() const {
    const QFontMetricsF metrics(headlineFont());
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text()))) + 2,
            static_cast<int>(std::ceil(metrics.height()))};
}

void CountdownHeadline::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Keeps the rolling numbers, which travel above and below the baseline, from drawing outside
    // the widget.
    painter.setClipRect(rect());
    painter.setFont(headlineFont());
    painter.setPen(Theme::textPrimary());
    const QFontMetricsF metrics(painter.font());
    // The words around the number, split where "%1" stands in the translated text.
    const QString pattern = tr("Starting in %1...");
    const qsizetype at = pattern.indexOf(QStringLiteral("%1"));
    const QString before = at < 0 ? pattern : pattern.left(at);
    const QString after = at < 0 ? QString() : pattern.mid(at + 2);
    const QString now = QString::number(number_);
    // Centred on the width of the whole line at the current number, the same width that sizeHint
    // asks for.
    const double left = (width() - metrics.horizontalAdvance(before + now + after)) / 2;
    const double baseline = (height() - metrics.height()) / 2 + metrics.ascent();
    painter.drawText(QPointF(left, baseline), before);
    const double numberLeft = left + metrics.horizontalAdvance(before);
    painter.drawText(QPointF(numberLeft + metrics.horizontalAdvance(now), baseline), after);
    const double t = roll_->value();
    // Each number travels 0.6 of a line height. At t = 0.5 the old one sits 0.3 line above the
    // baseline at half opacity, and the new one sits 0.3 line below it, also at half opacity.
    const double travel = 0.6 * metrics.height();
    if (t < 1) {
        painter.setOpacity(1 - t);
        painter.drawText(QPointF(numberLeft, baseline - t * travel), QString::number(previous_));
    }
    painter.setOpacity(t);
    painter.drawText(QPointF(numberLeft, baseline + (1 - t) * travel), now);
}
