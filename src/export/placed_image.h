// The compositor's image type and its one conversion between the two y directions.
//
// Pixels: every image the compositor makes or takes is a QImage in
// QImage::Format_ARGB32_Premultiplied (B G R A bytes in memory, the media layer's
// bgra frames). It holds the same premultiplied 8-bit RGBA values as
// Format_RGBA8888_Premultiplied with the bytes in another order, and QPainter's
// raster engine has fast paths only for it: a smooth 1920x1080 -> 1805x1015
// drawImage takes about 2.3 ms here against 5 to 8 ms in RGBA8888 (bench/compose_bench
// prints both as its floors).
//
// Geometry: compositor interfaces speak output (or video) pixels with the origin at
// the bottom-left corner and y up; QImage rows run from the top. toImageRect() and
// toImagePoint() below are the only place where one becomes the other.
#pragma once

#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QRectF>

#include "model/geometry.h"

inline constexpr QImage::Format kCompositeFormat = QImage::Format_ARGB32_Premultiplied;
// A frame known to be opaque (every alpha byte 255, as decoded video is) may come in
// this format instead: the same bytes, and it tells the compositor that nothing under
// the frame shows through, so the layers it hides need not be drawn.
inline constexpr QImage::Format kOpaqueFrameFormat = QImage::Format_RGB32;

// A y-up rectangle of a canvas `canvasHeight` pixels high, as a QImage/QPainter rectangle.
inline QRectF toImageRect(const Rect& r, double canvasHeight) {
    return QRectF(r.minX(), canvasHeight - r.maxY(), r.width(), r.height());
}

// A y-up point of a canvas `canvasHeight` pixels high, as a QImage/QPainter point.
inline QPointF toImagePoint(Point p, double canvasHeight) { return QPointF(p.x, canvasHeight - p.y); }

// An image placed on the output: `origin` is where its bottom-left corner lies, in
// output pixels, y up. An empty image stands for "nothing to draw".
struct PlacedImage {
    QImage image;
    Point origin;

    bool isEmpty() const { return image.isNull() || image.width() < 1 || image.height() < 1; }
    // The output rectangle the image covers, y up.
    Rect rect() const { return Rect(origin.x, origin.y, image.width(), image.height()); }
};

// Whether `layer` covers any of a canvas of the given size. False for a place that
// is not a number; a layer that does lies less than its own size off the canvas, so
// its place converts to whole pixels without overflow.
inline bool meetsCanvas(const PlacedImage& layer, double canvasWidth, double canvasHeight) {
    const Rect r = layer.rect();
    return !layer.isEmpty() && r.minX() < canvasWidth && r.maxX() > 0 && r.minY() < canvasHeight && r.maxY() > 0;
}

// Lays `layer` over `canvas` (source-over), at its place; an empty layer draws nothing.
inline void compositeOver(QPainter& painter, double canvasHeight, const PlacedImage& layer) {
    if (layer.isEmpty()) return;
    painter.drawImage(toImageRect(layer.rect(), canvasHeight).topLeft(), layer.image);
}

inline void compositeOver(QImage& canvas, const PlacedImage& layer) {
    if (layer.isEmpty() || canvas.isNull()) return;
    QPainter painter(&canvas);
    compositeOver(painter, canvas.height(), layer);
}
