/*
 * Draws a button entirely by hand: an optional rounded background and border, then a label of
 * symbol and text laid out by `labelSize`. Setters that change the label's extent call
 * `updateGeometryAndRepaint` so layouts ask for a new size hint; colour setters only repaint.
 * Enter and leave events drive a hover animation toward 1 or 0, and each of its steps repaints.
 * The repaint blends foreground and background toward their hover colours when those are set.
 */
#include "ui/plain_button.h"

#include <cmath>

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "ui/animation.h"
#include "ui/cursor_modifier.h"
#include "ui/fonts.h"
#include "ui/icon.h"
#include "ui/theme.h"

PlainButton::PlainButton(QWidget* parent) : PlainButton(QString(), parent) {}

PlainButton::PlainButton(const QString& text, QWidget* parent)
    : QAbstractButton(parent), foreground_(Theme::textPrimary()) {
    setText(text);
    setFocusPolicy(Qt::NoFocus);
    setFont(Fonts::system(13, Fonts::Weight::Medium));
    setAttribute(Qt::WA_Hover);
    CursorModifier::apply(this, CursorModifier::pointingHand);
    hover_ = new EaseAnimation(Ease::Curve::EaseOut, 0.15, 0, this);
    connect(hover_, &ValueAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

void PlainButton::setSymbol(const QString& name, double pixelSize) {
    symbol_ = name;
    symbolSize_ = pixelSize;
    updateGeometryAndRepaint();
}

void PlainButton::setArrangement(Arrangement arrangement) {
    arrangement_ = arrangement;
    updateGeometryAndRepaint();
}

void PlainButton::setSpacing(double spacing) {
    spacing_ = spacing;
    updateGeometryAndRepaint();
}

void PlainButton::setForeground(const QColor& colour) {
    foreground_ = colour;
    update();
}
void PlainButton::setHoverForeground(std::optional<QColor> colour) {
    hoverForeground_ = colour;
    update();
}
void PlainButton::setBackground(const QColor& colour) {
    background_ = colour;
    update();
}
void PlainButton::setHoverBackground(std::optional<QColor> colour) {
    hoverBackground_ = colour;
    update();
}
void PlainButton::setCornerRadius(double radius) {
    cornerRadius_ = radius;
    update();
}

void PlainButton::setBorder(const QColor& colour, double width) {
    borderColour_ = colour;
    borderWidth_ = width;
    update();
}

void PlainButton::setPadding(const QMarginsF& padding) {
    padding_ = padding;
    updateGeometryAndRepaint();
}

void PlainButton::setFixedFrame(const QSizeF& size) {
    fixedFrame_ = size;
    // Only a non-empty size fixes the widget's size, rounded up to whole pixels, e.g. 27.5×20
    // becomes 28×20.
    if (!size.isEmpty()) setFixedSize(int(std::ceil(size.width())), int(std::ceil(size.height())));
    updateGeometryAndRepaint();
}

double PlainButton::hoverProgress() const { return hover_->value(); }

QSizeF PlainButton::labelSize() const {
    const QFontMetricsF fm(font());
    const bool hasText = !text().isEmpty();
    const bool hasSymbol = !symbol_.isEmpty();
    // The gap counts only when both parts exist. Worked: text 40×16, a 12 px symbol and spacing 4
    // give 56×16 side by side, or 40×32 stacked.
    const QSizeF textSize = hasText ? QSizeF(fm.horizontalAdvance(text()), fm.height()) : QSizeF();
    const QSizeF symbolSize = hasSymbol ? QSizeF(symbolSize_, symbolSize_) : QSizeF();
    const double gap = hasText && hasSymbol ? spacing_ : 0;
    if (arrangement_ == Arrangement::SymbolAbove)
        return {std::max(textSize.width(), symbolSize.width()), textSize.height() + gap + symbolSize.height()};
    return {textSize.width() + gap + symbolSize.width(), std::max(textSize.height(), symbolSize.height())};
}

QSize PlainButton::sizeHint() const {
    // A fixed frame wins outright; otherwise the label grown by the padding, rounded up.
    if (!fixedFrame_.isEmpty()) return QSize(int(std::ceil(fixedFrame_.width())), int(std::ceil(fixedFrame_.height())));
    const QSizeF s = labelSize().grownBy(padding_);
    return QSize(int(std::ceil(s.width())), int(std::ceil(s.height())));
}

// Equal to sizeHint, so layouts never squeeze the label below its full size.
QSize PlainButton::minimumSizeHint() const { return sizeHint(); }

void PlainButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double h = hover_->value();
    QColor bg = background_;
    // With a hover colour set, the colour blends by the hover progress `h`; without one the base
    // colour holds throughout.
    if (hoverBackground_) bg = Animations::mix(background_, *hoverBackground_, h);
    QColor fg = foreground_;
    if (hoverForeground_) fg = Animations::mix(foreground_, *hoverForeground_, h);
    // A disabled button draws its label at 40% of the current foreground's opacity; the background
    // is not dimmed.
    if (!isEnabled()) fg = Theme::withOpacity(fg, 0.4);
    const QRectF bounds = rect();
    if (bg.alpha() > 0 || borderWidth_ > 0) {
        QPainterPath path;
        // Insets by half the border width so the stroke, centred on the path, stays inside the
        // widget: a 1 px border insets 0.5 px on each side.
        const QRectF r = bounds.adjusted(borderWidth_ / 2, borderWidth_ / 2, -borderWidth_ / 2, -borderWidth_ / 2);
        path.addRoundedRect(r, cornerRadius_, cornerRadius_);
        if (bg.alpha() > 0) p.fillPath(path, bg);
        if (borderWidth_ > 0 && borderColour_.alpha() > 0) p.strokePath(path, QPen(borderColour_, borderWidth_));
    }
    paintLabel(p, bounds.marginsRemoved(padding_), fg);
}

void PlainButton::paintLabel(QPainter& p, const QRectF& rect, const QColor& colour) {
    const QSizeF size = labelSize();
    // Top-left corner of the label block centred in `rect`; both arrangements place their parts
    // from it.
    const QPointF origin(rect.center().x() - size.width() / 2, rect.center().y() - size.height() / 2);
    const QFontMetricsF fm(font());
    const bool hasText = !text().isEmpty();
    const bool hasSymbol = !symbol_.isEmpty();
    const double gap = hasText && hasSymbol ? spacing_ : 0;
    p.setFont(font());
    p.setPen(colour);
    if (arrangement_ == Arrangement::SymbolAbove) {
        if (hasSymbol)
            Icon::paint(p, QRectF(rect.center().x() - symbolSize_ / 2, origin.y(), symbolSize_, symbolSize_), symbol_,
                        colour);
        if (hasText) {
            // Stacked text spans the full content width and centres itself, so it need not match
            // the symbol's width.
            const QRectF textRect(rect.left(), origin.y() + (hasSymbol ? symbolSize_ : 0) + gap, rect.width(),
                                  fm.height());
            p.drawText(textRect, Qt::AlignHCenter | Qt::AlignTop, text());
        }
        return;
    }
    double x = origin.x();
    if (hasSymbol) {
        Icon::paint(p, QRectF(x, rect.center().y() - symbolSize_ / 2, symbolSize_, symbolSize_), symbol_, colour);
        x += symbolSize_ + gap;
    }
    if (hasText) {
        // In the leading arrangement the text starts right after the symbol and gap, and is
        // centred vertically on the content area.
        const QRectF textRect(x, rect.center().y() - fm.height() / 2, fm.horizontalAdvance(text()) + 1, fm.height());
        p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, text());
    }
}

void PlainButton::enterEvent(QEnterEvent* event) {
    // The flag flips at once, while the progress eases toward 1 over the animation.
    hovered_ = true;
    hover_->animateTo(1);
    update();
    QAbstractButton::enterEvent(event);
}

void PlainButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    hover_->animateTo(0);
    update();
    QAbstractButton::leaveEvent(event);
}

void PlainButton::changeEvent(QEvent* event) {
    // The label's extent depends on the font, so a font change needs a new size hint.
    if (event->type() == QEvent::FontChange) updateGeometry();
    QAbstractButton::changeEvent(event);
}

void PlainButton::updateGeometryAndRepaint() {
    updateGeometry();
    update();
}
