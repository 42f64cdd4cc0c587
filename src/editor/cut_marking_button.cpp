/*
 * Drives every visual change from one eased value, look_, which runs from 0 (idle) to 1 (marking).
 * applyLook runs on each step and recomputes the text, colours and geometry. paintLabel slides the
 * symbol and fades the text from the same value. sizeHintAt interpolates the width between the 28
 * px square and the full marking width.
 */
#include "editor/cut_marking_button.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QPainter>

#include "ui/animation.h"
#include "ui/fonts.h"
#include "ui/icon.h"
#include "ui/theme.h"

namespace {

constexpr double kSymbolSize = 11;
constexpr double kSpacing = 4;
constexpr double kMarkingPadding = 8;
constexpr double kMinimumSide = 28;

}  // namespace

CutMarkingButton::CutMarkingButton(QWidget* parent) : PlainButton(parent) {
    setSymbol(QStringLiteral("scissors"), kSymbolSize);
    setFont(Fonts::system(11, Fonts::Weight::Semibold));
    setCornerRadius(5);
    // Starts at 0, the idle look. Each animation step calls applyLook.
    look_ = new EaseAnimation(Ease::Curve::EaseInOut, 0.15, 0, this);
    connect(look_, &ValueAnimation::valueChanged, this, &CutMarkingButton::applyLook);
    applyLook();
}

double CutMarkingButton::markingLook() const { return look_->value(); }

QString CutMarkingButton::markingText() { return tr("End Cut"); }

void CutMarkingButton::setMarking(bool marking) {
    if (marking == marking_) return;
    marking_ = marking;
    // Runs before the ease starts, so turning marking off keeps the text while the look fades out,
    // because the value is still above 0.
    showText();
    look_->animateTo(marking_ ? 1 : 0);
    applyLook();
}

void CutMarkingButton::setCompact(bool compact) {
    if (compact == compact_) return;
    compact_ = compact;
    showText();
    updateGeometry();
    update();
}

void CutMarkingButton::showText() {
    const bool shown = !compact_ && (marking_ || look_->value() > 0);
    setText(shown ? markingText() : QString());
}

void CutMarkingButton::applyLook() {
    const double t = look_->value();
    showText();
    setForeground(Animations::mix(Theme::textSecondary(), Theme::destructive(), t));
    setBackground(Theme::withOpacity(Theme::destructive(), 0.15 * t));
    updateGeometry();
    update();
    emit lookChanged();
}

QSize CutMarkingButton::sizeHint() const { return sizeHintAt(look_->value(), compact_); }

QSize CutMarkingButton::sizeHintAt(double look, bool compact) const {
    // Measured from the marking text, not the shown one: the bar asks for both
    // widths whichever shows.
    const double textWidth = compact ? 0 : kSpacing + QFontMetricsF(font()).horizontalAdvance(markingText());
    const double marking = 2 * kMarkingPadding + kSymbolSize + textWidth;
    // The max keeps the button at least 28 px wide. Compact, the marking width is 2*8+11 = 27 px,
    // so it never narrows below the square.
    const double width = std::max(kMinimumSide, Animations::mix(kMinimumSide, marking, look));
    // The width rounds up so the text is not clipped. The height is always the 28 px side.
    return {int(std::ceil(width)), int(kMinimumSide)};
}

void CutMarkingButton::paintLabel(QPainter& painter, const QRectF& rect, const QColor& colour) {
    // The symbol slides from the centre to the leading edge as the text fades in;
    // compact it stays centred.
    const double t = look_->value();
    const QRectF bounds(QPointF(0, 0), size());
    const double centred = bounds.center().x() - kSymbolSize / 2;
    const double leading = compact_ ? centred : bounds.left() + kMarkingPadding;
    const double x = Animations::mix(centred, leading, t);
    Icon::paint(painter, QRectF(x, rect.center().y() - kSymbolSize / 2, kSymbolSize, kSymbolSize), symbol(), colour);
    // Text is drawn only when it is set and the look is above 0. Compact sets no text, so only the
    // symbol is painted.
    if (text().isEmpty() || t <= 0) return;
    painter.save();
    // Clips to the button, so text wider than the width mid-ease is cut at the edge.
    painter.setClipRect(bounds);
    painter.setOpacity(painter.opacity() * t);
    painter.setFont(font());
    painter.setPen(colour);
    const QFontMetricsF metrics(font());
    painter.drawText(QRectF(x + kSymbolSize + kSpacing, rect.center().y() - metrics.height() / 2,
                            metrics.horizontalAdvance(text()) + 1, metrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text());
    painter.restore();
}
