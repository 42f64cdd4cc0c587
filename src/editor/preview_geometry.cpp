/*
 * Sizes the preview canvas inside its area and maps a click on the composed frame back to a screen
 * video point; each function takes plain sizes and a placement, and keeps no state.
 */
#include "editor/preview_geometry.h"

#include <algorithm>
#include <cmath>

QSizeF previewCanvasSize(QSizeF area, double outputAspect) {
    // 12 px come off each side. For an 824 × 624 area at aspect 16/9: w = 800 and h = 600, and 800
    // / 1.78 = 450 fits under 600, so the canvas is 800 × 450.
    const double w = std::max(area.width() - 24, 0.0);
    const double h = std::max(area.height() - 24, 0.0);
    // A zero, negative, NaN or infinite aspect fails these tests and gives 0 × 0.
    if (!(outputAspect > 0) || !std::isfinite(outputAspect) || w <= 0 || h <= 0) return {0, 0};
    if (w / outputAspect <= h) return {w, w / outputAspect};
    return {h * outputAspect, h};
}

std::optional<Point> videoPointForClick(QPointF click, QSizeF canvasSize, const ContentPlacement& placement,
                                        Size videoSize) {
    if (!(canvasSize.width() > 0) || !(canvasSize.height() > 0) || !(placement.contentScale > 0)) return std::nullopt;
    // Canvas points → composed pixels, y up.
    const double px = click.x() * placement.outputSize.width / canvasSize.width();
    // Canvas y grows downward but composed pixels grow upward, so y is flipped against the output
    // height.
    const double py = placement.outputSize.height - click.y() * placement.outputSize.height / canvasSize.height();
    const Rect& content = placement.contentRect;
    constexpr double kEdge = 0.5;  // a click on the content's edge pixel still counts
    if (px < content.minX() - kEdge || px > content.maxX() + kEdge || py < content.minY() - kEdge ||
        py > content.maxY() + kEdge) {
        return std::nullopt;
    }
    // Undoes the placement: subtract the content offset, divide by the scale, then add back the
    // crop's origin in video pixels.
    const double vx = placement.crop.origin.x + (px - placement.contentOffset.x) / placement.contentScale;
    const double vy = placement.crop.origin.y + (py - placement.contentOffset.y) / placement.contentScale;
    return Point{std::max(std::min(vx, videoSize.width), 0.0), std::max(std::min(vy, videoSize.height), 0.0)};
}
