#include "recording/countdown_overlay_view.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

CountdownOverlayView::CountdownOverlayView(int value) : value_(value), previousValue_(value) {
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput |
                   Qt::WindowDoesNotAcceptFocus | Qt::X11BypassWindowManagerHint | Qt::Tool);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setWindowTitle(QStringLiteral("Countdown"));
    transition_.setStartValue(0.0);
    transition_.setEndValue(1.0);
    transition_.setDuration(300);
    transition_.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&transition_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void CountdownOverlayView::setValue(int value) {
    if (value == value_) return;
    previousValue_ = value_;
    value_ = value;
    transition_.stop();
    if (animated_) transition_.start();
    update();
}

void CountdownOverlayView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.fillRect(rect(), QColor(0, 0, 0, qRound(0.35 * 255)));

    QFont digits(QStringLiteral("Inter"));
    digits.setPixelSize(150);
    digits.setWeight(QFont::ExtraLight);
    QFont caption(QStringLiteral("Inter"));
    caption.setPixelSize(18);
    caption.setWeight(QFont::Medium);

    // The number above the caption, the pair centred with 16 px between them.
    const QFontMetricsF digitMetrics(digits);
    const QFontMetricsF captionMetrics(caption);
    const double numberHeight = digitMetrics.height();
    const double captionHeight = captionMetrics.height();
    const double top = (height() - (numberHeight + 16 + captionHeight)) / 2;
    const QRectF numberBox(0, top, width(), numberHeight);
    const QRectF captionBox(0, top + numberHeight + 16, width(), captionHeight);

    const double progress = transition_.state() == QAbstractAnimation::Running ? transition_.currentValue().toDouble() : 1.0;
    auto drawNumber = [&](int number, double opacity) {
        if (opacity <= 0) return;
        const QString text = QString::number(number);
        QPainterPath path;
        const double textWidth = digitMetrics.horizontalAdvance(text);
        path.addText(numberBox.center().x() - textWidth / 2, numberBox.top() + digitMetrics.ascent(), digits, text);
        // A soft shadow: black at 0.5, 4 px down, spread by a few widening strokes.
        for (int spread = 20; spread > 0; spread -= 5) {
            painter.setPen(QPen(QColor(0, 0, 0, qRound(opacity * 0.5 * 255 * 0.12)), spread, Qt::SolidLine,
                                Qt::RoundCap, Qt::RoundJoin));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(path.translated(0, 4));
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, qRound(opacity * 255)));
        painter.drawPath(path);
    };
    drawNumber(previousValue_, 1.0 - progress);
    drawNumber(value_, progress);

    painter.setFont(caption);
    painter.setPen(QColor(255, 255, 255, qRound(0.7 * 255)));
    painter.drawText(captionBox, Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("Get ready..."));
}
