/*
 * Draws an indeterminate progress indicator, either eight fading spokes or a turning three-quarter
 * arc. A QTimer advances phase_ and requests a repaint, and each painter reads phase_ to place its
 * leading spoke or the arc's start. The arc's timer runs from construction. The spokes' timer
 * starts on show, only while animations are enabled, and stops on hide.
 */
#include "ui/spinner.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "ui/animation.h"
#include "ui/theme.h"

namespace {

constexpr int kSpokes = 8;
constexpr int kSpokeStepMs = 80;
constexpr int kArcStepMs = 33;
constexpr int kArcStepDegrees = 12;

}  // namespace

Spinner::Spinner(Look look, double diameter, QWidget* parent) : QWidget(parent), look_(look), diameter_(diameter) {
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TransparentForMouseEvents);
    timer_.setInterval(look_ == Look::spokes ? kSpokeStepMs : kArcStepMs);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // Spokes cycle 0…7, one step per 80 ms; the arc gains 12 degrees per 33 ms, so 30 steps
        // make a full turn in about 990 ms.
        phase_ = look_ == Look::spokes ? (phase_ + 1) % kSpokes : (phase_ + kArcStepDegrees) % 360;
        update();
    });
    // The arc turns from the start, shown or not; the spokes only while shown.
    if (look_ == Look::arc) timer_.start();
}

QSize Spinner::sizeHint() const {
    const int side = static_cast<int>(std::ceil(diameter_));
    return {side, side};
}

void Spinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (look_ == Look::spokes && Animations::enabled()) timer_.start();
}

void Spinner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (look_ == Look::spokes) timer_.stop();
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (look_ == Look::spokes) paintSpokes(painter);
    else paintArc(painter);
}

void Spinner::paintSpokes(QPainter& painter) const {
    const QPointF centre = QRectF(rect()).center();
    const double outer = diameter_ / 2;
    const double inner = outer * 0.45;
    const double width = std::max(1.5, diameter_ / 9);
    for (int i = 0; i < kSpokes; ++i) {
        // Spoke 0 points straight up (-90 degrees); each later spoke is 45 degrees further
        // clockwise on screen, where y grows downward.
        const double angle = (i * 45.0 - 90.0) * M_PI / 180.0;
        // age is how many steps spoke i trails the leader, wrapped by adding kSpokes; e.g. phase
        // 2, spoke 5 gives (2 - 5 + 8) % 8 = 5, so opacity 1 - 0.55 = 0.45.
        const int age = (phase_ - i + kSpokes) % kSpokes;
        QColor colour = Theme::withOpacity(Theme::textSecondary(), 1.0 - age * 0.11);
        painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
        // The outer end is pulled in by half the pen width so the round cap stays inside the
        // widget.
        painter.drawLine(centre + QPointF(std::cos(angle), std::sin(angle)) * inner,
                         centre + QPointF(std::cos(angle), std::sin(angle)) * (outer - width / 2));
    }
}

void Spinner::paintArc(QPainter& painter) const {
    painter.setPen(QPen(Theme::textSecondary(), 2, Qt::SolidLine, Qt::RoundCap));
    // Qt arc angles are in sixteenths of a degree and positive counter-clockwise, so the negated
    // phase turns the start clockwise; the 2 px inset keeps the 2 px pen inside the widget.
    painter.drawArc(QRectF(2, 2, diameter_ - 4, diameter_ - 4), -phase_ * 16, 270 * 16);
}
