// DropShadow: the soft shadow under cards, pills and popovers: a rounded shape
// blurred (radius ≈ two standard deviations), tinted, offset, drawn before the
// shape itself. Blurred images are cached by size, radius and colour.
//   DropShadow::paint(p, cardRect, 14, {QColor(0, 0, 0, 64), 12, {0, 4}});
//   (leave room for radius + offset around the shape in the widget)
#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>

class QPainter;

struct Shadow {
    QColor colour;
    double radius = 0;  // blur radius in pixels
    QPointF offset;
    bool operator==(const Shadow&) const = default;
};

namespace DropShadow {

// Paints the shadow of a rounded rectangle (`cornerRadius`; half the height for
// a capsule) at `rect`, without the rectangle itself.
void paint(QPainter& painter, const QRectF& rect, double cornerRadius, const Shadow& shadow);

// How far a shadow reaches beyond its shape on each side.
double reach(const Shadow& shadow);

// The blurred shape alone: an image of the rectangle grown by the blur, the shape
// at (margin, margin); `devicePixelRatio` for sharp output.
QImage blurredShape(const QSizeF& size, double cornerRadius, const Shadow& shadow, qreal devicePixelRatio = 1.0);

// A Gaussian-like blur (three box passes) of an ARGB32-premultiplied image's
// alpha in place, `sigma` in pixels.
void blurAlpha(QImage& image, double sigma);

}  // namespace DropShadow
