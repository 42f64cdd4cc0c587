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
    look_ = new EaseAnimation(Ease::Curve::EaseInOut, 0.15, 0, this);
    connect(look_, &ValueAnimation::valueChanged, this, &CutMarkingButton::applyLook);
    applyLook();
}

double CutMarkingButton::markingLook() const { return look_->value(); }

void CutMarkingButton::setMarking(bool marking) {
    if (marking == marking_) return;
    marking_ = marking;
    // The text is the marking look's; it stays while that look fades out.
    if (marking_) setText(tr("End Cut"));
    look_->animateTo(marking_ ? 1 : 0);
    applyLook();
}

void CutMarkingButton::applyLook() {
    const double t = look_->value();
    if (!marking_ && t == 0) setText(QString());
    setForeground(Animations::mix(Theme::textSecondary(), Theme::destructive(), t));
    setBackground(Theme::withOpacity(Theme::destructive(), 0.15 * t));
    updateGeometry();
    update();
    emit lookChanged();
}

QSize CutMarkingButton::sizeHint() const {
    const double t = look_->value();
    const double textWidth = text().isEmpty() ? 0 : QFontMetricsF(font()).horizontalAdvance(text());
    const double marking = 2 * kMarkingPadding + kSymbolSize + kSpacing + textWidth;
    const double width = std::max(kMinimumSide, Animations::mix(kMinimumSide, marking, t));
    return {int(std::ceil(width)), int(kMinimumSide)};
}

void CutMarkingButton::paintLabel(QPainter& painter, const QRectF& rect, const QColor& colour) {
    // The symbol slides from the centre to the leading edge as the text fades in.
    const double t = look_->value();
    const QRectF bounds(QPointF(0, 0), size());
    const double centred = bounds.center().x() - kSymbolSize / 2;
    const double leading = bounds.left() + kMarkingPadding;
    const double x = Animations::mix(centred, leading, t);
    Icon::paint(painter, QRectF(x, rect.center().y() - kSymbolSize / 2, kSymbolSize, kSymbolSize), symbol(), colour);
    if (text().isEmpty() || t <= 0) return;
    painter.save();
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
