// Where the preview canvas sits in its area and how a click on it maps back into
// the screen video: plain functions over sizes, tested with tables.
#pragma once

#include <optional>

#include <QPointF>
#include <QSizeF>

#include "model/geometry.h"

// The canvas inside an area: 12 px kept from every edge, the output's aspect, as
// large as fits; never negative (0 × 0 for an area of 24 or less).
QSizeF previewCanvasSize(QSizeF area, double outputAspect);

// Where the composer put the content of the last composed frame, in its output
// pixels with y up: the crop shown, the scale and offset of its placement and the
// content rectangle.
struct ContentPlacement {
    Rect crop;                // video pixels, y up
    double contentScale = 1;  // output pixels per video pixel
    Point contentOffset;      // output position of the crop's bottom-left corner
    Rect contentRect;         // output pixels, y up
    Size outputSize;          // the composed image's size in pixels
    bool operator==(const ContentPlacement&) const = default;
};

// The video point (pixels, y up) under a click at `click` on a canvas of
// `canvasSize` (points, top-left origin) showing that composed frame: the inverse
// of the placement, clamped into the video. None for a click outside the content
// (padding and background take no waypoints).
std::optional<Point> videoPointForClick(QPointF click, QSizeF canvasSize, const ContentPlacement& placement,
                                        Size videoSize);
