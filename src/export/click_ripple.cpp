/*
 * Draws one frame of a click ripple into its own square transparent image of side ceil(2r) and
 * places it so the ripple's centre sits at `centre`. The disc is filled and then stroked in white,
 * both fading with `progress`.
 */
#include "export/click_ripple.h"

#include <algorithm>
#include <cmath>

#include <QPainter>

#include "export/drawing_scale.h"

PlacedImage clickEffectImage(Point centre, double progress, double baseRadius, double drawingScale) {
    if (!std::isfinite(centre.x) || !std::isfinite(centre.y) || !std::isfinite(progress) ||
        !std::isfinite(baseRadius)) {
        return {};
    }
    const double k = checkedDrawingScale(drawingScale);
    // The radius grows linearly from baseRadius to 2.5 times it; e.g. base 20 at progress 0.5
    // gives r = 35, a 70 x 70 image.
    const double r = (1 + 1.5 * progress) * baseRadius;
    const double side = std::ceil(2 * r);
    // The negated test also rejects NaN and negative radii.
    if (!(side >= 1) || side > 16384) return {};
    const int n = static_cast<int>(side);
    QImage image(n, n, kCompositeFormat);
    if (image.isNull()) return {};
    image.fill(Qt::transparent);
    // Opacity runs from 0.4 at the click to 0 at progress 1; the clamps below hold progress
    // outside 0..1 in range.
    const double alpha = (1 - progress) * 0.4;
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // The 2k inset keeps the 1.5k rim, which reaches 0.75k outside the disc, inside the image.
        const QRectF disc(2 * k, 2 * k, n - 4 * k, n - 4 * k);
        QColor fill(Qt::white);
        fill.setAlphaF(static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
        QColor rim(Qt::white);
        rim.setAlphaF(static_cast<float>(std::clamp(alpha * 0.8, 0.0, 1.0)));
        if (disc.width() > 0 && disc.height() > 0) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            painter.drawEllipse(disc);
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(rim, 1.5 * k));
            painter.drawEllipse(disc);
        }
    }
    return {image, Point{centre.x - r, centre.y - r}};
}
