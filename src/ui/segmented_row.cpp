/*
 * Lays out and paints a row of selectable options. The Compact style sizes each option to its
 * content; the other styles divide the width into an even grid. optionRect is the one source of
 * geometry: painting and hit testing both use it, and sizeHint repeats its measurements. Layout
 * measures labels at the selected weight, so a choice never moves its neighbours. A click counts
 * only when press and release land on the same option.
 */
#include "ui/segmented_row.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "ui/cursor_modifier.h"
#include "ui/fonts.h"
#include "ui/icon.h"
#include "ui/theme.h"

namespace {
constexpr double kSymbolGap = 4;
constexpr double kCompactPadX = 10;
}  // namespace

SegmentedRow::SegmentedRow(Style style, QWidget* parent) : QWidget(parent), style_(style) {
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(style == Style::Compact ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
    CursorModifier::apply(this, CursorModifier::pointingHand);
}

void SegmentedRow::setOptions(std::vector<Option> options) {
    options_ = std::move(options);
    // Keeps the selection only while its index still exists; otherwise nothing is selected.
    if (selected_ >= int(options_.size())) selected_ = -1;
    updateGeometry();
    update();
}

void SegmentedRow::setFontSize(double pixelSize) {
    fontSize_ = pixelSize;
    updateGeometry();
    update();
}

void SegmentedRow::setColumns(int columns) {
    columns_ = std::max(0, columns);
    updateGeometry();
    update();
}

int SegmentedRow::columnCount() const {
    const int n = int(options_.size());
    // Compact ignores the column setting and puts every option on one line; the other styles cap
    // the column count at the option count, with at least one column.
    return columns_ > 0 && style_ != Style::Compact ? std::min(columns_, std::max(n, 1)) : std::max(n, 1);
}

int SegmentedRow::rowCount() const {
    const int n = int(options_.size());
    // Ceiling division: 5 options in 2 columns give 3 rows; no options count as one row.
    return n == 0 ? 1 : (n + columnCount() - 1) / columnCount();
}

void SegmentedRow::setSelectedIndex(int index) {
    // Any out-of-range index, below -1 or past the end, becomes no selection.
    if (index < -1 || index >= int(options_.size())) index = -1;
    if (index == selected_) return;
    selected_ = index;
    update();
}

QFont SegmentedRow::labelFont(bool selected) const {
    // The compact switch keeps one weight, chosen or not; the others mark the choice with it.
    if (style_ == Style::Compact) return Fonts::system(fontSize_, Fonts::Weight::Semibold);
    return Fonts::system(fontSize_, selected ? Fonts::Weight::Semibold : Fonts::Weight::Medium);
}

double SegmentedRow::padding() const { return style_ == Style::Inset ? 2 : 0; }
double SegmentedRow::spacing() const { return style_ == Style::Inset ? 4 : 0; }
double SegmentedRow::radius() const { return style_ == Style::Compact ? 5 : 6; }

double SegmentedRow::optionHeight() const {
    const double vpad = style_ == Style::Compact ? 4 : 5;
    // Every option shares one height: the tallest of the font and any symbol, plus vertical
    // padding, rounded up. E.g. font height 15.2 and a 16 px symbol in a non-compact row give
    // ceil(16 + 10) = 26.
    double content = QFontMetricsF(labelFont(true)).height();
    for (const Option& o : options_)
        if (!o.symbol.isEmpty()) content = std::max(content, o.symbolSize);
    return std::ceil(content + 2 * vpad);
}

QSizeF SegmentedRow::labelSize(const Option& option, bool selected) const {
    const QFontMetricsF fm(labelFont(selected));
    double w = fm.horizontalAdvance(option.text);
    if (!option.symbol.isEmpty()) w += option.symbolSize + (option.text.isEmpty() ? 0 : kSymbolGap);
    return {w, fm.height()};
}

QRectF SegmentedRow::optionRect(int index) const {
    if (index < 0 || index >= int(options_.size())) return {};
    const double pad = padding();
    const double h = optionHeight();
    if (style_ == Style::Compact) {
        double x = 0;
        // Compact options sit side by side at their own rounded widths, each label plus 10 px on
        // either side, so an option's x is the sum of the widths before it.
        for (int i = 0; i < index; ++i) x += std::ceil(labelSize(options_[i], true).width() + 2 * kCompactPadX);
        return QRectF(x, 0, std::ceil(labelSize(options_[index], true).width() + 2 * kCompactPadX), h);
    }
    const int n = columnCount();
    // Grid cells split the width left after padding and gaps. E.g. Inset at 200 px with 3 columns:
    // 200 − 4 − 8 = 188, cells 62.7 wide; index 4 lands in column 1, row 1, at x ≈ 68.7.
    const double inner = width() - 2 * pad - spacing() * (n - 1);
    const double w = std::max(0.0, inner / n);
    const int column = index % n;
    const int row = index / n;
    return QRectF(pad + column * (w + spacing()), pad + row * (h + spacing()), w, h);
}

int SegmentedRow::optionAt(const QPointF& position) const {
    for (int i = 0; i < int(options_.size()); ++i)
        if (optionRect(i).contains(position)) return i;
    return -1;
}

QSize SegmentedRow::sizeHint() const {
    const double pad = padding();
    const int rows = style_ == Style::Compact ? 1 : rowCount();
    const double h = optionHeight() * rows + spacing() * (rows - 1) + 2 * pad;
    const int perRow = style_ == Style::Compact ? int(options_.size()) : columnCount();
    double w = 2 * pad + spacing() * std::max(0, perRow - 1);
    if (style_ == Style::Compact) {
        for (const Option& o : options_) w += std::ceil(labelSize(o, true).width() + 2 * kCompactPadX);
    } else {
        double widest = 0;
        // Every grid cell asks for the widest label plus 16, so any cell can fit any label.
        for (const Option& o : options_) widest = std::max(widest, labelSize(o, true).width() + 16);
        w += widest * double(perRow);
    }
    return QSize(int(std::ceil(w)), int(std::ceil(h)));
}

QSize SegmentedRow::minimumSizeHint() const {
    return style_ == Style::Compact ? sizeHint() : QSize(40, sizeHint().height());
}

void SegmentedRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel so the 1 px border falls on whole pixels; its radius drops by the same
    // half pixel to follow the clip's curve.
    const QRectF outline = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), radius(), radius());
    p.save();
    p.setClipPath(clip);
    if (style_ == Style::Inset) p.fillRect(rect(), Theme::surfaceRaised());
    for (int i = 0; i < int(options_.size()); ++i) {
        const Option& o = options_[i];
        const bool selected = i == selected_;
        const QRectF r = optionRect(i);
        if (selected) {
            const QColor fill = Theme::withOpacity(Theme::accent(), 0.12);
            if (style_ == Style::Inset) {
                QPainterPath path;
                path.addRoundedRect(r, 4, 4);
                p.fillPath(path, fill);
            } else {
                p.fillRect(r, fill);
            }
        }
        const QColor colour = selected ? Theme::accent() : Theme::textSecondary();
        // Painting centres with the label's actual weight, while the cell was sized at the
        // selected weight.
        const QSizeF size = labelSize(o, selected);
        double x = r.center().x() - size.width() / 2;
        if (!o.symbol.isEmpty()) {
            Icon::paint(p, QRectF(x, r.center().y() - o.symbolSize / 2, o.symbolSize, o.symbolSize), o.symbol, colour);
            x += o.symbolSize + (o.text.isEmpty() ? 0 : kSymbolGap);
        }
        if (!o.text.isEmpty()) {
            p.setFont(labelFont(selected));
            p.setPen(colour);
            p.drawText(QRectF(x, r.top(), r.right() - x, r.height()), Qt::AlignLeft | Qt::AlignVCenter, o.text);
        }
    }
    p.restore();
    QPainterPath border;
    border.addRoundedRect(outline, radius() - 0.5, radius() - 0.5);
    p.strokePath(border, QPen(Theme::border(), 1));
}

void SegmentedRow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !isEnabled()) return QWidget::mousePressEvent(event);
    // Records which option was pressed, -1 for a gap between options; only the release decides.
    pressed_ = optionAt(event->position());
}

void SegmentedRow::mouseReleaseEvent(QMouseEvent* event) {
    const int pressed = pressed_;
    pressed_ = -1;
    if (event->button() != Qt::LeftButton || pressed < 0) return QWidget::mouseReleaseEvent(event);
    // Releasing over a different option, or over none, cancels the click.
    if (optionAt(event->position()) != pressed) return;
    // With selectsOnClick_ off, the row only reports the click and leaves the selection to the
    // caller.
    if (selectsOnClick_) setSelectedIndex(pressed);
    emit activated(pressed);
}
