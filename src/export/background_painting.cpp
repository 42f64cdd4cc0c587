/*
 * Turns stored colours into Qt colours and paints the two static backgrounds, a two-stop linear
 * gradient and a wallpaper of radial blobs, into any painter's area. Points given y-up from the
 * area's bottom-left corner reach painter coordinates through areaPoint. Both painters save and
 * restore the painter state around their composition-mode changes.
 */
#include "export/background_painting.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <QLinearGradient>
#include <QRadialGradient>

#include "export/placed_image.h"

QColor toQColor(const CodableColor& color) {
    // Clamping first keeps out-of-range stored components away from fromRgbF.
    const CodableColor c = color.clamped();
    return QColor::fromRgbF(static_cast<float>(c.red), static_cast<float>(c.green), static_cast<float>(c.blue),
                            static_cast<float>(c.alpha));
}

QColor toOpaqueQColor(const CodableColor& color) {
    QColor c = toQColor(color);
    c.setAlphaF(1);
    return c;
}

namespace {

// A y-up point of `area` (measured from its bottom-left corner) in painter coordinates.
QPointF areaPoint(const QRectF& area, double x, double y) {
    // toImagePoint flips y against the area's height; adding the top-left corner moves the point
    // into the area.
    return area.topLeft() + toImagePoint(Point{x, y}, area.height());
}

}  // namespace

void paintGradient(QPainter& painter, const QRectF& area, const GradientPreset& preset) {
    if (preset.colors.empty()) return;
    const double w = area.width();
    const double h = area.height();
    // Example: a 200 × 100 area at 0° gives half 100 and ends (0, 50) and (200, 50), spanning the
    // width exactly; at 90° the ends reach 50 beyond the top and bottom edges.
    const double half = std::max(w, h) * 0.5;
    const double a = preset.angle * std::numbers::pi / 180;
    QLinearGradient gradient(areaPoint(area, w / 2 - std::cos(a) * half, h / 2 - std::sin(a) * half),
                             areaPoint(area, w / 2 + std::cos(a) * half, h / 2 + std::sin(a) * half));
    // Only the first and last colours are used; a single colour gives a flat fill.
    gradient.setColorAt(0, toQColor(preset.colors.front()));
    gradient.setColorAt(1, toQColor(preset.colors.back()));
    gradient.setSpread(QGradient::PadSpread);
    painter.save();
    // Source mode replaces what lies under the area, alpha included, rather than blending over it.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(area, gradient);
    painter.restore();
}

void paintWallpaper(QPainter& painter, const QRectF& area, const CodableColor& base,
                    const std::vector<WallpaperPreset::Blob>& blobs) {
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(area, toOpaqueQColor(base));
    // Blobs blend over the base and over earlier blobs, in list order.
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const double larger = std::max(area.width(), area.height());
    for (const WallpaperPreset::Blob& blob : blobs) {
        const double radius = larger * blob.radiusFraction;
        // The negated test also skips a NaN radius, along with zero, negative and infinite ones.
        if (!(radius > 0) || !std::isfinite(radius)) continue;
        const QPointF centre = areaPoint(area, blob.cx * area.width(), blob.cy * area.height());
        if (!std::isfinite(centre.x()) || !std::isfinite(centre.y())) continue;
        QColor inner = toQColor(blob.color);
        QColor outer = inner;
        outer.setAlphaF(0);
        QRadialGradient gradient(centre, radius);
        gradient.setColorAt(0, inner);
        gradient.setColorAt(1, outer);
        // Nothing beyond the radius: only the disc's square is filled.
        const QRectF disc(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
        painter.fillRect(disc.intersected(area), gradient);
    }
    painter.restore();
}
