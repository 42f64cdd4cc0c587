/*
 * Implements the countdown overlay window: a frameless, input-transparent top-level window that
 * shows the seconds left in 150 px digits above a "Get ready..." caption. Two styles share the
 * drawing. The veil fills the given area with translucent black; the panel is an opaque rounded
 * rectangle sized by panelSize and masked to its shape. setValue cross-fades the old and new
 * number with a 300 ms QVariantAnimation that paintEvent samples. settleScreen flushes the X
 * server queue around a repaint of every visible top-level window, so a capture that starts next
 * sees the screen without the overlay.
 */
#include "recording_ui/countdown_overlay_view.h"

#include <QApplication>
#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QtMath>

#include <algorithm>

// Xlib's macros must come after the Qt headers.
#include <X11/Xlib.h>

namespace {

constexpr double kPanelCornerRadius = 20;
// panelSize adds these margins on both sides, so the panel is the widest text plus 80 px wide and
// the text block plus 48 px high.
constexpr int kPanelMarginX = 40;
constexpr int kPanelMarginY = 24;
constexpr double kCaptionGap = 16;
// The theme's surface colour (sRGB 0.11, 0.11, 0.118), opaque.
const QColor kPanelColour(28, 28, 30);

QFont digitsFont() {
    QFont digits(QStringLiteral("Inter"));
    digits.setPixelSize(150);
    digits.setWeight(QFont::ExtraLight);
    return digits;
}

QFont captionFont() {
    QFont caption(QStringLiteral("Inter"));
    caption.setPixelSize(18);
    caption.setWeight(QFont::Medium);
    return caption;
}

QPainterPath panelShape(const QSize& size) {
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), kPanelCornerRadius, kPanelCornerRadius);
    return path;
}

}  // namespace

namespace {

// Returns once the X server has handled every request this process's windows sent
// so far (nothing on a platform other than X).
void syncWithWindowServer() {
    // qGuiApp is null before the application object exists, and the X11 interface is null on other
    // platforms; either way nothing is flushed.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    // With False the queued events are kept; XSync blocks until the server has processed every
    // request sent so far.
    if (x11 && x11->display()) XSync(x11->display(), False);
}

}  // namespace

void CountdownOverlayView::settleScreen() {
    syncWithWindowServer();  // the countdown's window is unmapped, what it covered exposed
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // repaint rather than update draws now instead of at a later event-loop pass, so the
        // second sync really waits for these draws.
        if (window->isVisible() && !window->isMinimized()) window->repaint();
    }
    syncWithWindowServer();  // and drawn again
}

QString CountdownOverlayView::captionText() { return tr("Get ready..."); }

QSize CountdownOverlayView::panelSize() {
    const QFontMetricsF digits(digitsFont());
    const QFontMetricsF caption(captionFont());
    double widest = caption.horizontalAdvance(captionText());
    // Measures each of the digits 1 to 5 so the panel keeps one size as the count goes down; when
    // the caption is wider than every digit, the caption sets the width.
    for (int n = 1; n <= 5; ++n) widest = std::max(widest, digits.horizontalAdvance(QString::number(n)));
    const double height = digits.height() + kCaptionGap + caption.height();
    return QSize(qCeil(widest) + 2 * kPanelMarginX, qCeil(height) + 2 * kPanelMarginY);
}

QRect CountdownOverlayView::placement(CountdownOverlayStyle style, const QRect& area) {
    // The veil covers the area exactly. The panel keeps its own size and is centred: a 300×250
    // panel over a 1920×1080 area at 0,0 lands at 810,415.
    if (style == CountdownOverlayStyle::veil) return area;
    QRect panel(QPoint(0, 0), panelSize());
    panel.moveCenter(area.center());
    return panel;
}

CountdownOverlayWindowFactory CountdownOverlayView::factory() {
    return [](int value, CountdownOverlayStyle style) -> std::unique_ptr<CountdownOverlayWindow> {
        return std::make_unique<CountdownOverlayView>(value, style);
    };
}

void CountdownOverlayView::placeOver(const QRect& area) {
    const QRect target = placement(style_, area);
    if (geometry() != target) setGeometry(target);
}

CountdownOverlayView::CountdownOverlayView(int value, CountdownOverlayStyle style)
    : style_(style), value_(value), previousValue_(value) {
    // Stays on top, takes neither focus nor input, and bypasses the window manager, so it is
    // neither decorated nor placed by it.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput |
                   Qt::WindowDoesNotAcceptFocus | Qt::X11BypassWindowManagerHint | Qt::Tool);
    // Without a compositor a translucent window is drawn opaque (black where it
    // is clear): the panel is an opaque window cut to its rounded shape instead.
    if (style_ == CountdownOverlayStyle::veil) setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Together with WindowTransparentForInput, this lets pointer events pass to whatever lies
    // beneath.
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
    // When no transition runs, paintEvent treats progress as 1, so previousValue_ is drawn at
    // opacity 0 and skipped; only a running fade shows it.
    previousValue_ = value_;
    value_ = value;
    // Stopping first makes a fade already under way restart from 0 for the new pair. With
    // animation off, the new number appears at once.
    transition_.stop();
    if (animated_) transition_.start();
    update();
}

void CountdownOverlayView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Only the panel is shaped. Its mask is rebuilt from the rounded path at every size as a
    // polygon, since a region has no antialiasing; the veil keeps its full rectangle.
    if (style_ == CountdownOverlayStyle::panel) setMask(QRegion(panelShape(size()).toFillPolygon().toPolygon()));
}

void CountdownOverlayView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (style_ == CountdownOverlayStyle::veil) {
        // 35 % black: 0.35 × 255 rounds to 89.
        painter.fillRect(rect(), QColor(0, 0, 0, qRound(0.35 * 255)));
    } else {
        painter.fillPath(panelShape(size()), kPanelColour);
    }

    const QFont digits = digitsFont();
    const QFont caption = captionFont();

    // The number above the caption, the pair centred with 16 px between them.
    const QFontMetricsF digitMetrics(digits);
    const QFontMetricsF captionMetrics(caption);
    const double numberHeight = digitMetrics.height();
    const double captionHeight = captionMetrics.height();
    // The number and caption are centred vertically as one block; both boxes span the full width,
    // so each text centres horizontally.
    const double top = (height() - (numberHeight + kCaptionGap + captionHeight)) / 2;
    const QRectF numberBox(0, top, width(), numberHeight);
    const QRectF captionBox(0, top + numberHeight + kCaptionGap, width(), captionHeight);

    // Outside a running transition the new number is drawn at full opacity and the old one not at
    // all.
    const double progress =
        transition_.state() == QAbstractAnimation::Running ? transition_.currentValue().toDouble() : 1.0;
    auto drawNumber = [&](int number, double opacity) {
        if (opacity <= 0) return;
        const QString text = QString::number(number);
        QPainterPath path;
        const double textWidth = digitMetrics.horizontalAdvance(text);
        // The text becomes a path so the same outline can be stroked for the shadow and filled for
        // the digits; x centres it by its advance, and y is the baseline.
        path.addText(numberBox.center().x() - textWidth / 2, numberBox.top() + digitMetrics.ascent(), digits, text);
        // A soft shadow: black at 0.5, 4 px down, spread by a few widening strokes.
        for (int spread = 20; spread > 0; spread -= 5) {
            // There are four strokes, 20, 15, 10 and 5 px wide, each at 12 % of the shadow's
            // alpha, and their overlap darkens towards the glyph. At full opacity each stroke's
            // alpha is round(0.5 × 255 × 0.12) = 15.
            painter.setPen(QPen(QColor(0, 0, 0, qRound(opacity * 0.5 * 255 * 0.12)), spread, Qt::SolidLine,
                                Qt::RoundCap, Qt::RoundJoin));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(path.translated(0, 4));
        }
        // The fill comes after the shadow, so the white digits sit on top of it.
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, qRound(opacity * 255)));
        painter.drawPath(path);
    };
    drawNumber(previousValue_, 1.0 - progress);
    drawNumber(value_, progress);

    painter.setFont(caption);
    // The caption is 70 % white, which keeps it dimmer than the number.
    painter.setPen(QColor(255, 255, 255, qRound(0.7 * 255)));
    painter.drawText(captionBox, Qt::AlignHCenter | Qt::AlignTop, captionText());
}
