/*
 * Does the grid arithmetic that HomeGridView paints and hit-tests with. gridFor fixes the columns
 * and their width for a given width. Grid's methods then map between indices, rectangles and
 * points using one row pitch: card height plus row spacing.
 */
#include "app/library/home_layout.h"

#include <algorithm>
#include <cmath>

namespace HomeLayout {

Grid gridFor(double width, int count, double cardHeight) {
    Grid grid;
    grid.count = std::max(0, count);
    grid.cardHeight = cardHeight;
    const double available = std::max(0.0, width - 2 * kPadding);
    // Worked: width 900 leaves 868, and (868 + 14) / 294 = 3.0, so 3 columns; width 600 leaves
    // 568, and 582 / 294 = 1.98, so 1 column. The floor of 1 keeps the divisions by columns safe.
    grid.columns = std::max(1, int(std::floor((available + kColumnSpacing) / (kMinColumnWidth + kColumnSpacing))));
    // 3 columns at width 900 get (868 − 28) / 3 = 280 each; 1 column at width 600 gets 568.
    grid.columnWidth = std::max(0.0, (available - (grid.columns - 1) * kColumnSpacing) / grid.columns);
    return grid;
}

double Grid::contentHeight() const {
    const int r = rows();
    // An empty grid still reserves the padding and the extra bottom space.
    if (r == 0) return 2 * kPadding + kExtraBottom;
    return 2 * kPadding + kExtraBottom + r * cardHeight + (r - 1) * kRowSpacing;
}

QRectF Grid::cardRect(int index) const {
    const int row = index / columns;
    const int column = index % columns;
    return QRectF(kPadding + column * (columnWidth + kColumnSpacing), kPadding + row * (cardHeight + kRowSpacing),
                  columnWidth, cardHeight);
}

std::pair<int, int> Grid::cardsIn(const QRectF& area) const {
    if (count == 0 || area.isEmpty()) return {0, 0};
    const double pitch = cardHeight + kRowSpacing;
    // The first row whose bottom edge passes the area's top. With a pitch of 243, a card height of
    // 229 and a top of 300: floor(55 / 243) + 1 = 1, since row 0 ends at 245.
    const int firstRow = std::max(0, int(std::floor((area.top() - kPadding - cardHeight) / pitch)) + 1);
    const int lastRow = std::min(rows() - 1, int(std::floor((area.bottom() - kPadding) / pitch)));
    if (lastRow < firstRow) return {0, 0};
    return {std::min(count, firstRow * columns), std::min(count, (lastRow + 1) * columns)};
}

int Grid::cardAt(const QPointF& point) const {
    if (count == 0 || point.x() < kPadding || point.y() < kPadding) return -1;
    // Truncation picks the cell. The contains check below turns a point in a gap into -1, and the
    // count check does the same for empty cells of the last row.
    const int column = int((point.x() - kPadding) / (columnWidth + kColumnSpacing));
    const int row = int((point.y() - kPadding) / (cardHeight + kRowSpacing));
    if (column >= columns) return -1;
    const int index = row * columns + column;
    if (index >= count || !cardRect(index).contains(point)) return -1;
    return index;
}

QRectF fitted(const QSizeF& imageSize, const QRectF& area) {
    // An empty image or area gives a zero-size rectangle at the centre instead of dividing by
    // zero.
    if (imageSize.isEmpty() || area.isEmpty()) return QRectF(area.center(), QSizeF(0, 0));
    const double scale = std::min(area.width() / imageSize.width(), area.height() / imageSize.height());
    const QSizeF size(imageSize.width() * scale, imageSize.height() * scale);
    return QRectF(area.center().x() - size.width() / 2, area.center().y() - size.height() / 2, size.width(),
                  size.height());
}

}  // namespace HomeLayout
