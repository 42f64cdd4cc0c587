/*
 * Lays out count_ swatches in rows of columns_ and paints each one through the caller's painter,
 * clipped to a rounded rectangle, then strokes its outline on top. cellRect is the only source of
 * geometry: painting, hit testing in cellAt and the pointing-hand cursor areas all derive from it.
 * Because cell widths follow the widget's width, the cursor areas are rebuilt on every resize. A
 * left click emits activated only when the press and the release land on the same cell.
 */
#include "editor_panels/swatch_grid.h"

#include <algorithm>
#include <cmath>

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "ui/cursor_modifier.h"
#include "ui/theme.h"

namespace {
constexpr double kSpacing = 4;
constexpr double kRadius = 4;
}  // namespace

SwatchGrid::SwatchGrid(int count, int columns, double cellHeight, Painter paintCell, QWidget* parent)
    : QWidget(parent), count_(std::max(0, count)), columns_(std::max(1, columns)), cellHeight_(cellHeight),
      paintCell_(std::move(paintCell)) {
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The height is fixed by the row count: for example, 7 swatches in 3 columns give 3 rows, so 3
    // * cellHeight + 2 * 4 of spacing, rounded up to whole pixels.
    setFixedHeight(int(std::ceil(rows() * cellHeight_ + (rows() - 1) * kSpacing)));
    cursorAreas_ = new HoverCursorAreas(this);
}

// Ceiling division with at least one row, even for zero swatches: 7 in 3 columns gives (7 + 2) / 3
// = 3.
int SwatchGrid::rows() const { return std::max(1, (count_ + columns_ - 1) / columns_); }

void SwatchGrid::setSelectedIndex(int index) {
    // Every out-of-range index becomes -1, so two different invalid indices compare equal and
    // cause no repaint.
    if (index < 0 || index >= count_) index = -1;
    if (index == selected_) return;
    selected_ = index;
    update();
}

QRectF SwatchGrid::cellRect(int index) const {
    if (index < 0 || index >= count_) return {};
    // Each column gets an equal share of what the gaps leave. The share is clamped at 0, so a very
    // narrow widget gives empty cells rather than negative ones.
    const double w = std::max(0.0, (width() - kSpacing * (columns_ - 1)) / columns_);
    const int column = index % columns_;
    const int row = index / columns_;
    return QRectF(column * (w + kSpacing), row * (cellHeight_ + kSpacing), w, cellHeight_);
}

int SwatchGrid::cellAt(const QPointF& position) const {
    for (int i = 0; i < count_; ++i)
        if (cellRect(i).contains(position)) return i;
    return -1;
}

QSize SwatchGrid::sizeHint() const { return QSize(columns_ * 40, height()); }
QSize SwatchGrid::minimumSizeHint() const { return QSize(columns_ * 10, height()); }

void SwatchGrid::updateCursorAreas() {
    std::vector<HoverCursorAreas::Area> areas;
    for (int i = 0; i < count_; ++i) areas.emplace_back(cellRect(i), CursorModifier::pointingHand);
    cursorAreas_->setAreas(std::move(areas));
}

void SwatchGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateCursorAreas();
}

void SwatchGrid::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < count_; ++i) {
        const QRectF cell = cellRect(i);
        QPainterPath shape;
        shape.addRoundedRect(cell, kRadius, kRadius);
        p.save();
        p.setClipPath(shape);
        if (paintCell_) paintCell_(p, cell, i);
        p.restore();
        const bool selected = i == selected_;
        const double width = selected ? 2 : 1;
        // The stroke is centred on the clip's edge, so only its inner half shows.
        QPainterPath outline;
        outline.addRoundedRect(cell, kRadius, kRadius);
        p.save();
        p.setClipPath(shape);
        // Doubling the pen width makes the visible inner half 2 px for the selected swatch and 1
        // px for the others.
        p.strokePath(outline, QPen(selected ? Theme::accent() : Theme::border(), width * 2));
        p.restore();
    }
}

void SwatchGrid::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    // Records the cell under the press, or -1 when it misses every cell; the release compares
    // against it.
    pressed_ = cellAt(event->position());
}

void SwatchGrid::mouseReleaseEvent(QMouseEvent* event) {
    const int pressed = pressed_;
    // Cleared before any early return, so a press is never paired with a later release.
    pressed_ = -1;
    if (event->button() != Qt::LeftButton || pressed < 0) return QWidget::mouseReleaseEvent(event);
    if (cellAt(event->position()) == pressed) emit activated(pressed);
}
