/*
 * Extends PlainButton with a 10 px mark drawn before the text: a circle, or a square with 2 px
 * corners. The mark has its own colour, which dims to 40 % while the button is disabled. sizeHint
 * and paintLabel use the same sum of mark, gap and text, so the size asked for matches what is
 * painted.
 */
#include "recording_ui/marked_button.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "ui/fonts.h"
#include "ui/theme.h"

MarkedButton::MarkedButton(const QString& text, Mark mark, const QColor& markColour, QWidget* parent)
    : PlainButton(text, parent), mark_(mark), markColour_(markColour) {
    setFont(Fonts::system(13, Fonts::Weight::Semibold));
    setPadding(QMarginsF(20, 10, 20, 10));
    setCornerRadius(8);
}

QSize MarkedButton::sizeHint() const {
    const QFontMetricsF metrics(font());
    const double spacing = mark_ == Mark::circle ? 8 : 6;
    // Width is padding 20 + mark 10 + gap + text + padding 20, and the height never goes below the
    // mark. For example, a circle with 100 px of text gives 158 px.
    return {static_cast<int>(std::ceil(20 + 10 + spacing + metrics.horizontalAdvance(text()) + 20)),
            static_cast<int>(std::ceil(10 + std::max(10.0, metrics.height()) + 10))};
}

void MarkedButton::paintLabel(QPainter& painter, const QRectF& rect, const QColor& colour) {
    const QFontMetricsF metrics(font());
    const double spacing = mark_ == Mark::circle ? 8 : 6;
    const double width = 10 + spacing + metrics.horizontalAdvance(text());
    // The mark and the text are centred together as one group within the label rect.
    const double left = rect.center().x() - width / 2;
    const QRectF markRect(left, rect.center().y() - 5, 10, 10);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isEnabled() ? markColour_ : Theme::withOpacity(markColour_, 0.4));
    if (mark_ == Mark::circle) painter.drawEllipse(markRect);
    else painter.drawRoundedRect(markRect, 2, 2);
    painter.setFont(font());
    painter.setPen(colour);
    painter.drawText(QRectF(markRect.right() + spacing, rect.top(), width, rect.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text());
    painter.restore();
}
