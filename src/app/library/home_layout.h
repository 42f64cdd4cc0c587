// Geometry of the library's grid of cards: how many columns fit, where each card
// lies, which cards a rectangle touches and which card a point hits. Pure
// functions of sizes in device-independent pixels; the grid widget paints and
// hit-tests with these only.
#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace HomeLayout {

inline constexpr double kMinColumnWidth = 280;
inline constexpr double kColumnSpacing = 14;
inline constexpr double kRowSpacing = 14;
inline constexpr double kPadding = 16;      // around the grid
inline constexpr double kExtraBottom = 16;  // more at the bottom, above the fade
inline constexpr double kThumbnailHeight = 180;
inline constexpr double kCardRadius = 8;
inline constexpr double kThumbnailRadius = 6;
inline constexpr double kFadeHeight = 32;

struct Grid {
    int columns = 1;
    double columnWidth = 0;
    double cardHeight = 0;
    int count = 0;

    int rows() const { return count == 0 ? 0 : (count + columns - 1) / columns; }
    // The widget height that holds every card with its padding.
    double contentHeight() const;
    QRectF cardRect(int index) const;
    // The first and one-past-last index of the cards that meet `area`.
    std::pair<int, int> cardsIn(const QRectF& area) const;
    // The card under `point`, or -1 (the gaps between cards hit nothing).
    int cardAt(const QPointF& point) const;
};

// Adaptive columns of at least 280 wide with 14 between them, filling `width`
// less the padding; at least one column, as wide as the space allows.
Grid gridFor(double width, int count, double cardHeight);

// A picture of `imageSize` fitted inside `area` with its aspect kept, centred
// (letterboxed).
QRectF fitted(const QSizeF& imageSize, const QRectF& area);

}  // namespace HomeLayout
