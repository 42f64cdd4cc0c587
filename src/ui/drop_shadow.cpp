/*
 * Draws soft shadows for rounded rectangles. paint asks blurredShape for an image of the rectangle
 * plus reach on each side and places it at the shadow's offset. blurredShape fills the rounded
 * rect in white, blurs its alpha with three horizontal-then-vertical box passes, and tints it with
 * the shadow colour. The result is cached, keyed by geometry in quarter units and device pixel
 * ratio in hundredths, so sizes that round alike share one image.
 */
#include "ui/drop_shadow.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <QCache>
#include <QHash>
#include <QPainter>
#include <QPainterPath>

namespace DropShadow {
namespace {

struct Key {
    int width, height, corner, radius;
    QRgb rgba;
    int dpr100;
    bool operator==(const Key&) const = default;
};

// Found by argument-dependent lookup in this namespace, which QCache needs to hash Key.
size_t qHash(const Key& k, size_t seed = 0) {
    return qHashMulti(seed, k.width, k.height, k.corner, k.radius, k.rgba, k.dpr100);
}

QCache<Key, QImage>& cache() {
    // Maximum total cost 64; inserts use the default cost 1, so up to 64 images are kept, and the
    // cache deletes the ones it evicts.
    static QCache<Key, QImage> c(64);
    return c;
}

// One horizontal box pass of half-width r over the alpha channel of rows, using
// a running sum (edges treated as transparent).
void boxPass(std::vector<float>& a, int w, int h, int r, bool horizontal) {
    if (r <= 0) return;
    const int len = horizontal ? w : h;
    const int lines = horizontal ? h : w;
    std::vector<float> line(len), out(len);
    const float scale = 1.0f / float(2 * r + 1);
    for (int l = 0; l < lines; ++l) {
        for (int i = 0; i < len; ++i) line[i] = horizontal ? a[size_t(l) * w + i] : a[size_t(i) * w + l];
        float sum = 0;
        // The starting window covers line[0..r]; the positions left of 0 count as transparent
        // zeros.
        for (int i = 0; i <= std::min(r, len - 1); ++i) sum += line[i];
        for (int i = 0; i < len; ++i) {
            // out[i] is the mean of line[i−r..i+r]. With r = 1 and a full edge pixel, (0 + 255 +
            // 255) / 3 = 170, which softens the border.
            out[i] = sum * scale;
            const int add = i + r + 1, drop = i - r;
            if (add < len) sum += line[add];
            if (drop >= 0) sum -= line[drop];
        }
        for (int i = 0; i < len; ++i) (horizontal ? a[size_t(l) * w + i] : a[size_t(i) * w + l]) = out[i];
    }
}

}  // namespace

// Margin around the shape that the blur can reach: radius 8 gives ceil(12) + 1 = 13 px.
double reach(const Shadow& shadow) { return std::ceil(shadow.radius * 1.5) + 1; }

void blurAlpha(QImage& image, double sigma) {
    // Below a sigma of 0.2 the blur is skipped.
    if (sigma <= 0.2 || image.isNull()) return;
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = image.width(), h = image.height();
    std::vector<float> a(size_t(w) * h);
    for (int y = 0; y < h; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) a[size_t(y) * w + x] = float(qAlpha(row[x]));
    }
    // Three box passes of this width approximate a Gaussian of that sigma.
    const int r = std::max(1, int(std::lround((std::sqrt(4.0 * sigma * sigma + 1.0) - 1.0) / 2.0)));
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(a, w, h, r, true);
        boxPass(a, w, h, r, false);
    }
    for (int y = 0; y < h; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int alpha = std::clamp(int(std::lround(a[size_t(y) * w + x])), 0, 255);
            // In premultiplied format, white at coverage a is (a, a, a, a).
            row[x] = qRgba(alpha, alpha, alpha, alpha);
        }
    }
}

QImage blurredShape(const QSizeF& size, double cornerRadius, const Shadow& shadow, qreal dpr) {
    const double margin = reach(shadow);
    const Key key{int(std::lround(size.width() * 4)),
                  int(std::lround(size.height() * 4)),
                  int(std::lround(cornerRadius * 4)),
                  int(std::lround(shadow.radius * 4)),
                  shadow.colour.rgba(),
                  int(std::lround(dpr * 100))};
    // A hit returns a copy of the cached image.
    if (const QImage* hit = cache().object(key)) return *hit;
    const QSize pixels(int(std::ceil((size.width() + 2 * margin) * dpr)),
                       int(std::ceil((size.height() + 2 * margin) * dpr)));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(dpr, dpr);
        QPainterPath path;
        path.addRoundedRect(QRectF(QPointF(margin, margin), size), cornerRadius, cornerRadius);
        p.fillPath(path, Qt::white);
    }
    // Sigma is half the shadow radius, scaled to device pixels.
    blurAlpha(image, shadow.radius / 2.0 * dpr);
    {
        QPainter p(&image);
        // SourceIn keeps each pixel's coverage and replaces its colour, so the colour's own alpha
        // is multiplied by that coverage.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(image.rect(), shadow.colour);
    }
    image.setDevicePixelRatio(dpr);
    // The cache owns this separate copy; the returned image is the caller's.
    cache().insert(key, new QImage(image));
    return image;
}

void paint(QPainter& painter, const QRectF& rect, double cornerRadius, const Shadow& shadow) {
    // Nothing is drawn for an empty rect or a fully transparent colour.
    if (rect.isEmpty() || shadow.colour.alpha() == 0) return;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QImage image = blurredShape(rect.size(), cornerRadius, shadow, dpr);
    const double margin = reach(shadow);
    // The target rect is in logical units, and the image's device pixel ratio maps its pixels onto
    // it.
    painter.drawImage(
        QRectF(rect.topLeft() + shadow.offset - QPointF(margin, margin), rect.size() + QSizeF(2 * margin, 2 * margin)),
        image);
}

}  // namespace DropShadow
