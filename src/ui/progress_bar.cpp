/*
 * Paints the progress bar with a free function that the widget's paintEvent also calls, passing
 * its fixed look.
 */
#include "ui/progress_bar.h"

#include <QPainter>

#include <algorithm>

#include "ui/theme.h"

void paintProgressBar(QPainter& painter, const QRectF& track, double value, const ProgressBarLook& look) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(look.track);
    painter.drawRoundedRect(track, look.cornerRadius, look.cornerRadius);
    value = std::clamp(value, 0.0, 1.0);
    if (value > 0) {
        // A tiny value still shows at least minimumFill, and the corner radius shrinks to half the
        // fill so a short fill stays a capsule. E.g. a 200 px track at 0.01 gives 2 px, raised to
        // 4 with minimumFill 4, radius min(2, 2) = 2.
        const double fill = std::max(look.minimumFill, track.width() * value);
        const double radius = std::min(look.cornerRadius, fill / 2);
        painter.setBrush(Theme::accent());
        painter.drawRoundedRect(QRectF(track.x(), track.y(), fill, track.height()), radius, radius);
    }
    painter.restore();
}

ProgressBar::ProgressBar(QWidget* parent) : QWidget(parent) {
    setFixedHeight(6);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ProgressBar::setValue(double value) {
    value = std::clamp(value, 0.0, 1.0);
    if (value == value_) return;
    value_ = value;
    update();
}

void ProgressBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintProgressBar(painter, QRectF(0, 1, width(), 4), value_,
                     ProgressBarLook{Theme::withOpacity(Theme::textPrimary(), 0.12), 2, 4});
}
