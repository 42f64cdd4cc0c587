#include "export/background_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <QPainterPath>
#include <QRegion>

#include "export/background_painting.h"
#include "export/parallel_bands.h"
#include "export/yuv_canvas.h"
#include "platform/media/bgra_to_yuv420p.h"

namespace {

int outputSide(double side) {
    if (!std::isfinite(side) || side < 1) return 1;
    return static_cast<int>(std::min(side, BackgroundRenderer::kMaxOutputSide));
}

bool isUsableRect(const Rect& r) {
    return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
           std::isfinite(r.size.height) && r.width() > 0 && r.height() > 0;
}

QPainterPath roundedPath(const QRectF& rect, double radius) {
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    if (radius > 0) {
        path.addRoundedRect(rect, radius, radius);
    } else {
        path.addRect(rect);
    }
    return path;
}

// The pixels an opaque frame drawn into a rounded content rectangle covers whole: a
// cross of two rectangles, one short of the rounded corners at the top and bottom,
// the other at the sides. Whatever lies under them never shows.
class CoveredArea {
public:
    CoveredArea() = default;
    CoveredArea(const QRectF& content, double radius) {
        const int left = static_cast<int>(std::ceil(content.left()));
        const int right = static_cast<int>(std::floor(content.right()));  // exclusive
        const int top = static_cast<int>(std::ceil(content.top()));
        const int bottom = static_cast<int>(std::floor(content.bottom()));  // exclusive
        const int innerLeft = static_cast<int>(std::ceil(content.left() + radius));
        const int innerRight = static_cast<int>(std::floor(content.right() - radius));
        const int innerTop = static_cast<int>(std::ceil(content.top() + radius));
        const int innerBottom = static_cast<int>(std::floor(content.bottom() - radius));
        wide_ = QRect(QPoint(left, innerTop), QPoint(right - 1, innerBottom - 1));
        tall_ = QRect(QPoint(innerLeft, top), QPoint(innerRight - 1, bottom - 1));
        if (wide_.isEmpty()) wide_ = {};
        if (tall_.isEmpty()) tall_ = {};
    }

    bool isEmpty() const { return wide_.isEmpty() && tall_.isEmpty(); }

    // The area less `margin` pixels all round, its sides moved inwards onto even
    // coordinates: whole 2x2 blocks of a yuv420p picture, in or out of it whole.
    CoveredArea evenInside(int margin) const {
        const auto shrink = [margin](const QRect& r) {
            if (r.isEmpty()) return QRect();
            const int left = (r.left() + margin + 1) & ~1;
            const int top = (r.top() + margin + 1) & ~1;
            const int right = (r.right() + 1 - margin) & ~1;  // exclusive
            const int bottom = (r.bottom() + 1 - margin) & ~1;
            return right > left && bottom > top ? QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)) : QRect();
        };
        CoveredArea inside;
        inside.wide_ = shrink(wide_);
        inside.tall_ = shrink(tall_);
        return inside;
    }

    // Keeps only the whole pixels inside `r`.
    void intersect(const QRectF& r) {
        const QRect whole(
            QPoint(static_cast<int>(std::ceil(r.left())), static_cast<int>(std::ceil(r.top()))),
            QPoint(static_cast<int>(std::floor(r.right())) - 1, static_cast<int>(std::floor(r.bottom())) - 1));
        wide_ = wide_.intersected(whole);
        tall_ = tall_.intersected(whole);
    }

    // Calls visible(x0, x1) for the runs [x0, x1) of row y (of a `width`-pixel row)
    // that the area leaves uncovered.
    template <class F>
    void forEachVisibleSpan(int y, int width, F&& visible) const {
        const QRect* row = nullptr;
        if (!wide_.isEmpty() && wide_.top() <= y && y <= wide_.bottom()) {
            row = &wide_;
        } else if (!tall_.isEmpty() && tall_.top() <= y && y <= tall_.bottom()) {
            row = &tall_;
        }
        if (!row) {
            visible(0, width);
            return;
        }
        const int x0 = std::clamp(row->left(), 0, width);
        const int x1 = std::clamp(row->right() + 1, 0, width);
        if (x0 > 0) visible(0, x0);
        if (x1 < width) visible(x1, width);
    }

    // The larger of the two rectangles.
    QRectF largestRect() const {
        const auto area = [](const QRect& r) { return static_cast<qint64>(r.width()) * r.height(); };
        return QRectF(area(wide_) >= area(tall_) ? wide_ : tall_);
    }

    // `area` less the covered pixels.
    QRegion visibleRegion(const QRect& area) const { return QRegion(area).subtracted(wide_).subtracted(tall_); }
    // The covered pixels inside `area`.
    QRegion coveredRegion(const QRect& area) const { return QRegion(wide_).united(tall_).intersected(area); }

private:
    QRect wide_;
    QRect tall_;
};

// The part of `content` that `crop` (image rows) of a frame of `frameSize` fills:
// only the part of the crop inside the frame is drawn.
QRectF drawnRect(QSize frameSize, const QRectF& crop, const QRectF& content) {
    if (frameSize.isEmpty() || crop.isEmpty()) return {};
    const QRectF inside = crop.intersected(QRectF(QPointF(0, 0), QSizeF(frameSize)));
    if (inside.isEmpty()) return {};
    const double sx = content.width() / crop.width();
    const double sy = content.height() / crop.height();
    return QRectF(content.left() + (inside.left() - crop.left()) * sx, content.top() + (inside.top() - crop.top()) * sy,
                  inside.width() * sx, inside.height() * sy);
}

// The whole pixels that a frame of `frameSize` shown through `crop` (image rows) in
// `content` with corners of `radius` draws into at full coverage.
CoveredArea wholePixelsDrawn(QSize frameSize, const QRectF& crop, const QRectF& content, double radius) {
    const QRectF drawn = drawnRect(frameSize, crop, content);
    if (drawn.isEmpty()) return {};
    CoveredArea area(content, radius);
    area.intersect(drawn);
    return area;
}

// The layers under the content, as one frame draws them.
struct UnderLayers {
    const QImage& background;  // the cached background; null for the blur style and the animated wallpaper
    ReducedImage blurred;
    std::vector<WallpaperPreset::Blob> blobs;  // the animated wallpaper's, at the frame's time
    const WallpaperPreset::Palette& palette;
    const PlacedImage* shadow;
    bool isBlur = false;
    bool isAnimated = false;
};

// The layers under the content of the frame at `time`, for `settings`: `blurred` is
// the frame's blurred picture (the blur style's only), `shadow` the content's or none.
UnderLayers underLayers(const AppearanceSettings& settings, const QImage& background, ReducedImage blurred,
                        const PlacedImage* shadow, double time) {
    UnderLayers layers{background,
                       std::move(blurred),
                       {},
                       settings.wallpaperPreset.palette(),
                       shadow,
                       settings.backgroundStyle == BackgroundStyle::blur,
                       settings.isBackgroundAnimated()};
    if (layers.isAnimated) layers.blobs = WallpaperPreset::animatedBlobs(layers.palette.blobs, time);
    return layers;
}

// Draws the layers under the content into `band`, rows [top, top + band's height)
// of an output `height` pixels high, only where `covered` leaves them visible.
void drawUnder(QImage& band, int top, int height, const CoveredArea& covered, const UnderLayers& layers) {
    const int width = band.width();
    const int bottom = top + band.height();
    const bool fillBlack = layers.isBlur ? layers.blurred.image.isNull() : layers.background.isNull();
    for (int y = top; y < bottom; ++y) {
        uchar* line = band.scanLine(y - top);
        covered.forEachVisibleSpan(y, width, [&](int x0, int x1) {
            if (fillBlack) {
                std::fill(reinterpret_cast<QRgb*>(line) + x0, reinterpret_cast<QRgb*>(line) + x1, qRgb(0, 0, 0));
            } else if (!layers.isBlur) {
                std::memcpy(line + x0 * 4, layers.background.constScanLine(y) + x0 * 4,
                            static_cast<size_t>(x1 - x0) * 4);
            }
        });
    }
    const bool painted = (layers.isBlur && !layers.blurred.image.isNull()) || layers.isAnimated || layers.shadow;
    if (!painted) return;
    QPainter painter(&band);
    painter.translate(0, -top);
    if (!covered.isEmpty()) painter.setClipRegion(covered.visibleRegion(QRect(0, top, width, bottom - top)));
    if (layers.isBlur && !layers.blurred.image.isNull()) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        ImageBlur::draw(painter, layers.blurred);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    } else if (layers.isAnimated) {
        paintWallpaper(painter, QRectF(0, 0, width, height), layers.palette.base, layers.blobs);
    }
    if (layers.shadow) compositeOver(painter, height, *layers.shadow);
}

}  // namespace

BackgroundRenderer::BackgroundRenderer(const AppearanceSettings& settings, Size outputSize)
    : settings_(settings), width_(outputSide(outputSize.width)), height_(outputSide(outputSize.height)) {
    outputSize_ = {static_cast<double>(width_), static_cast<double>(height_)};
    prepareBackground();
}

void BackgroundRenderer::prepareBackground() {
    cachedBackground_ = {};
    auto solid = [this](const QColor& color) {
        QImage image(width_, height_, kCompositeFormat);
        if (!image.isNull()) image.fill(color);
        return image;
    };
    switch (settings_.backgroundStyle) {
    case BackgroundStyle::solidBlack: cachedBackground_ = solid(Qt::black); break;
    case BackgroundStyle::solidWhite: cachedBackground_ = solid(Qt::white); break;
    case BackgroundStyle::solidCustom: cachedBackground_ = solid(toOpaqueQColor(settings_.solidColor)); break;
    case BackgroundStyle::gradient: cachedBackground_ = makeGradientBackground(); break;
    case BackgroundStyle::blur: break;  // made from every frame
    case BackgroundStyle::wallpaper:
        if (!settings_.animateBackground) cachedBackground_ = makeWallpaperBackground();
        break;
    }
}

QImage BackgroundRenderer::makeGradientBackground() const {
    QImage image(width_, height_, kCompositeFormat);
    if (image.isNull()) return image;
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintGradient(painter, QRectF(0, 0, width_, height_), settings_.gradient());
    return image;
}

QImage BackgroundRenderer::makeWallpaperBackground() const {
    QImage image(width_, height_, kCompositeFormat);
    if (image.isNull()) return image;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const WallpaperPreset::Palette& palette = settings_.wallpaperPreset.palette();
    paintWallpaper(painter, QRectF(0, 0, width_, height_), palette.base, palette.blobs);
    return image;
}

QImage BackgroundRenderer::makeAnimatedWallpaperBackground(double time) const {
    QImage image(width_, height_, kCompositeFormat);
    if (image.isNull()) return image;
    QPainter painter(&image);
    const WallpaperPreset::Palette& palette = settings_.wallpaperPreset.palette();
    paintWallpaper(painter, QRectF(0, 0, width_, height_), palette.base,
                   WallpaperPreset::animatedBlobs(palette.blobs, time));
    return image;
}

ReducedImage BackgroundRenderer::blurredBackground(const QImage& frame, const QRectF& hidden) {
    const QRectF output(0, 0, width_, height_);
    if (frame.isNull()) return {};
    const double w = frame.width();
    const double h = frame.height();
    const double s = std::max(width_ / w, height_ / h);  // fill, not fit
    // Centred, so the same rectangle in y-up and in image rows.
    const QRectF placed((width_ - w * s) / 2, (height_ - h * s) / 2, w * s, h * s);
    const double radius = settings_.checkedBlurRadius();
    if (radius >= ImageBlur::kFullResolutionBelow) {
        // The area averaging onto the blur's grid stands in for the Lanczos scale: the two
        // differ only in detail far finer than the blur lets through.
        return blur_.blurPlaced(frame, placed, output, radius, hidden);
    }
    // A light blur shows the scaled frame almost as it is: scale it with Lanczos first.
    const int sw = std::max(1, static_cast<int>(std::lround(w * s)));
    const int sh = std::max(1, static_cast<int>(std::lround(h * s)));
    if (lanczosScratch_.width() != sw || lanczosScratch_.height() != sh) {
        lanczosScratch_ = QImage(sw, sh, kCompositeFormat);
    }
    if (lanczosScratch_.isNull() ||
        !scaler_.scale(frame, frame.rect(), lanczosScratch_, ImageScaler::Filter::lanczos)) {
        return {};
    }
    const QRectF whole(std::round((width_ - sw) / 2.0), std::round((height_ - sh) / 2.0), sw, sh);
    if (radius <= 0) return {lanczosScratch_, whole};  // no blur: the scaled frame as it is
    return blur_.blurPlaced(lanczosScratch_, whole, output, radius, hidden);
}

QImage BackgroundRenderer::makeBlurredBackground(const QImage& frame) {
    QImage image(width_, height_, kCompositeFormat);
    if (image.isNull()) return image;
    image.fill(Qt::black);  // what shows when the scale yields nothing
    const QImage source = frame.format() == kCompositeFormat ? frame : frame.convertToFormat(kCompositeFormat);
    const ReducedImage blurred = blurredBackground(source, QRectF());
    if (blurred.image.isNull()) return image;
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    ImageBlur::draw(painter, blurred);
    return image;
}

double BackgroundRenderer::cornerRadiusFor(const Rect& contentRect) const {
    return std::min(settings_.checkedCornerRadius(), std::min(contentRect.width(), contentRect.height()) / 2);
}

void BackgroundRenderer::prepareForContent(const Rect& contentRect) {
    if (contentRect == cachedContentRect_) return;
    cachedShadow_.reset();
    cachedContentRect_ = contentRect;
}

const PlacedImage& BackgroundRenderer::makeShadow(const Rect& contentRect) {
    prepareForContent(contentRect);
    if (cachedShadow_) return *cachedShadow_;
    cachedShadow_ = PlacedImage{};
    const double radius = settings_.checkedShadowRadius();
    const QRectF content = toImageRect(contentRect, height_);
    const int baseW = static_cast<int>(std::ceil(content.width()));
    const int baseH = static_cast<int>(std::ceil(content.height()));
    if (baseW < 1 || baseH < 1) return *cachedShadow_;

    // The content's shape in black at the shadow's opacity, its top-left corner on the
    // content's, then blurred over the content grown by three radii, within the output.
    QImage base(baseW, baseH, kCompositeFormat);
    if (base.isNull()) return *cachedShadow_;
    base.fill(Qt::transparent);
    {
        QPainter painter(&base);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor black(Qt::black);
        black.setAlphaF(static_cast<float>(settings_.checkedShadowOpacity()));
        painter.fillPath(roundedPath(QRectF(0, 0, content.width(), content.height()), cornerRadiusFor(contentRect)),
                         black);
    }
    const double reach = 3 * radius;
    const QRectF extended = content.adjusted(-reach, -reach, reach, reach).intersected(QRectF(0, 0, width_, height_));
    if (extended.isEmpty()) return *cachedShadow_;
    // Whole pixels, so the shadow is drawn without resampling every frame.
    const QRectF region(QPointF(std::floor(extended.left()), std::floor(extended.top())),
                        QPointF(std::ceil(extended.right()), std::ceil(extended.bottom())));
    QImage shadow = blur_.blurToImage(base, QRectF(content.topLeft(), QSizeF(baseW, baseH)), region, radius);
    if (shadow.isNull()) return *cachedShadow_;
    cachedShadow_->origin = Point{region.left(), height_ - region.bottom()};
    cachedShadow_->image = std::move(shadow);
    return *cachedShadow_;
}

QImage BackgroundRenderer::compose(const QImage& frame, const Rect& crop, double time) {
    QImage target;
    composeInto(target, frame, crop, time);
    return target;
}

BackgroundRenderer::ContentPlacement BackgroundRenderer::placeContent(const Rect& cropRect, QSize frameSize) {
    // The crop: a rectangle the caller gave that is not usable shows the whole frame.
    Rect crop = cropRect;
    if (!isUsableRect(crop)) {
        crop = frameSize.isEmpty() ? Rect(0, 0, width_, height_) : Rect(0, 0, frameSize.width(), frameSize.height());
    }
    // Fit the crop into the padded output, centred.
    const double padding = settings_.checkedPadding();
    const double padX = padding * width_;
    const double padY = padding * height_;
    const double availableW = width_ - 2 * padX;
    const double availableH = height_ - 2 * padY;
    const double s = std::min(availableW / crop.width(), availableH / crop.height());
    const double contentW = crop.width() * s;
    const double contentH = crop.height() * s;
    const Rect content(padX + (availableW - contentW) / 2, padY + (availableH - contentH) / 2, contentW, contentH);
    contentScale_ = s;
    contentOffset_ = content.origin;
    prepareForContent(content);

    ContentPlacement placement;
    placement.content = content;
    placement.contentInImage = toImageRect(content, height_);
    placement.cropInFrame = toImageRect(crop, frameSize.height());
    placement.radius = cornerRadiusFor(content);
    return placement;
}

void BackgroundRenderer::composeInto(QImage& target, const QImage& frameImage, const Rect& cropRect, double time) {
    if (target.width() != width_ || target.height() != height_ || target.format() != kCompositeFormat) {
        target = QImage(width_, height_, kCompositeFormat);
        if (target.isNull()) return;
    }
    const QImage frame =
        frameImage.isNull() || frameImage.format() == kCompositeFormat || frameImage.format() == kOpaqueFrameFormat
            ? frameImage
            : frameImage.convertToFormat(kCompositeFormat);
    const ContentPlacement placement = placeContent(cropRect, frame.size());
    const QRectF& contentInImage = placement.contentInImage;
    const QRectF& cropInFrame = placement.cropInFrame;
    const double radius = placement.radius;
    const CoveredArea interior = wholePixelsDrawn(frame.size(), cropInFrame, contentInImage, radius);
    // Those of them that hide what lies under them: none unless the frame's format
    // says every pixel is opaque.
    const CoveredArea covered = frame.hasAlphaChannel() ? CoveredArea{} : interior;
    const QRect contentPixels = contentInImage.toAlignedRect();

    // What changes per frame is made before the bands draw.
    const bool isBlur = settings_.backgroundStyle == BackgroundStyle::blur;
    const UnderLayers under = underLayers(settings_, cachedBackground_,
                                          isBlur ? blurredBackground(frame, covered.largestRect()) : ReducedImage{},
                                          settings_.shadowEnabled ? &makeShadow(placement.content) : nullptr, time);
    const qsizetype bytesPerLine = target.bytesPerLine();
    uchar* bits = target.bits();

    runInBands(
        height_,
        [&](int top, int bottom) {
            QImage band(bits + top * bytesPerLine, width_, bottom - top, bytesPerLine, kCompositeFormat);
            drawUnder(band, top, height_, covered, under);
            if (frame.isNull()) return;
            QPainter painter(&band);
            painter.translate(0, -top);
            // The pixels the content covers whole are drawn without antialiasing: the same
            // transform gives them the same values, at a good part less of the cost. Then
            // the pixels of its edges, each rectangle on its own (a clip of one rectangle
            // keeps Qt on its fast paths), with antialiasing.
            const QRect bandRect(0, top, width_, bottom - top);
            const QRegion whole = interior.coveredRegion(bandRect);
            painter.setRenderHints(QPainter::SmoothPixmapTransform);
            for (const QRect& r : whole) {
                painter.setClipRect(r);
                painter.drawImage(contentInImage, frame, cropInFrame);
            }
            painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
            // Only rows that cross a rounded corner need the shape; elsewhere the content's
            // own rectangle is its edge.
            const bool crossesTop = top < contentInImage.top() + radius + 1 && bottom > contentInImage.top() - 1;
            const bool crossesBottom =
                top < contentInImage.bottom() + 1 && bottom > contentInImage.bottom() - radius - 1;
            const bool crossesCorner = radius > 0 && (crossesTop || crossesBottom);
            // Each band its own path: a QPainterPath builds caches the first time a
            // painter reads it, unguarded, so one path shared by the bands races.
            const QPainterPath contentShape = crossesCorner ? roundedPath(contentInImage, radius) : QPainterPath();
            for (const QRect& r : QRegion(contentPixels.intersected(bandRect)).subtracted(whole)) {
                if (crossesCorner) {
                    painter.setClipPath(contentShape);
                    painter.setClipRect(r, Qt::IntersectClip);
                } else {
                    painter.setClipRect(r);
                }
                painter.drawImage(contentInImage, frame, cropInFrame);
            }
        },
        width_ * 16.0);  // drawing several layers costs about this much per pixel
}

// The fraction of pixel (x, y) that `shape` (a rectangle with corners of `radius`,
// cut to `drawn`) covers, out of 255: exact along the straight sides, counted on an
// 8 x 8 grid of points in the corners.
static int coverageOf(int x, int y, const QRectF& shape, double radius, const QRectF& drawn) {
    const QRectF area = shape.intersected(drawn);
    const auto overlap = [](double a0, double a1, double b0, double b1) {
        return std::clamp(std::min(a1, b1) - std::max(a0, b0), 0.0, 1.0);
    };
    const double straight = overlap(x, x + 1, area.left(), area.right()) * overlap(y, y + 1, area.top(), area.bottom());
    const bool nearCornerX = x < shape.left() + radius || x + 1 > shape.right() - radius;
    const bool nearCornerY = y < shape.top() + radius || y + 1 > shape.bottom() - radius;
    if (radius <= 0 || straight <= 0 || !nearCornerX || !nearCornerY)
        return static_cast<int>(std::lround(straight * 255));
    int inside = 0;
    for (int j = 0; j < 8; ++j) {
        const double py = y + (j + 0.5) / 8;
        for (int i = 0; i < 8; ++i) {
            const double px = x + (i + 0.5) / 8;
            if (!area.contains(px, py)) continue;
            const double dx = std::max({shape.left() + radius - px, 0.0, px - (shape.right() - radius)});
            const double dy = std::max({shape.top() + radius - py, 0.0, py - (shape.bottom() - radius)});
            if (dx * dx + dy * dy <= radius * radius) ++inside;
        }
    }
    return (inside * 255 + 32) / 64;
}

// The pixels of `area` that the content (`shape` with corners of `radius`, cut to
// `drawn`) does not cover whole, and the 2x2 blocks holding them, with their coverage.
static BackgroundRenderer::ContentEdges findEdges(const QRect& area, const QRectF& shape, double radius,
                                                  const QRectF& drawn, const CoveredArea& whole) {
    BackgroundRenderer::ContentEdges edges;
    edges.area = area;
    edges.shape = shape;
    edges.radius = radius;
    edges.drawn = drawn;
    const int w = area.width();
    const int h = area.height();
    std::vector<uint8_t> coverage(static_cast<size_t>(w) * h, 255);
    for (int y = 0; y < h; ++y) {
        const int py = area.top() + y;
        whole.forEachVisibleSpan(py, area.right() + 1, [&](int x0, int x1) {
            for (int px = std::max(x0, area.left()); px < x1; ++px) {
                const int c = coverageOf(px, py, shape, radius, drawn);
                coverage[static_cast<size_t>(y) * w + (px - area.left())] = static_cast<uint8_t>(c);
                if (c < 255) edges.pixels.push_back({px, py, c});
            }
        });
    }
    for (int y = 0; y + 1 < h; y += 2) {
        for (int x = 0; x + 1 < w; x += 2) {
            const uint8_t* row0 = &coverage[static_cast<size_t>(y) * w + x];
            const uint8_t* row1 = row0 + w;
            const int sum = row0[0] + row0[1] + row1[0] + row1[1];
            if (sum < 4 * 255) edges.blocks.push_back({(area.left() + x) / 2, (area.top() + y) / 2, (sum + 2) / 4});
        }
    }
    return edges;
}

void BackgroundRenderer::drawReducedInto(YuvCanvas& target, const ReducedImage& reduced, const QRegion& region) {
    // The reduced picture in YUV at its own size, all three planes whole.
    const QImage& image = reduced.image;
    const int w = image.width();
    const int h = image.height();
    for (auto& plane : reducedPlanes_) plane.resize(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const int r = qRed(line[x]), g = qGreen(line[x]), b = qBlue(line[x]);
            const size_t at = static_cast<size_t>(y) * w + x;
            reducedPlanes_[0][at] = static_cast<uint8_t>(16 + bt709_limited::lumaPart(r, g, b));
            reducedPlanes_[1][at] = static_cast<uint8_t>(128 + bt709_limited::uPart(r, g, b));
            reducedPlanes_[2][at] = static_cast<uint8_t>(128 + bt709_limited::vPart(r, g, b));
        }
    }
    // Drawn as QPainter draws it into reduced.rect: pixel centres mapped through the
    // rectangle, bilinear. A chroma sample sits at the centre of its 2x2 block.
    const double stepX = w / reduced.rect.width();
    const double stepY = h / reduced.rect.height();
    for (const QRect& r : region) {
        for (int i = 0; i < 3; ++i) {
            const YuvPlane source{reducedPlanes_[i].data(), w, w, h};
            const int k = i == 0 ? 1 : 2;
            const QRect dst(r.left() / k, r.top() / k, (r.right() + 1) / k - r.left() / k,
                            (r.bottom() + 1) / k - r.top() / k);
            scalePlaneBilinear(source, (k * dst.left() - reduced.rect.left()) * stepX,
                               (k * dst.top() - reduced.rect.top()) * stepY, k * stepX, k * stepY, target.plane(i),
                               dst);
        }
    }
}

const QImage& BackgroundRenderer::blurSource(const VideoFrame& frame) {
    // The blur averages cells of radius / 4 output pixels; a picture reduced to about
    // a pixel a cell gives it nearly the same averages at a fraction of the reading.
    const double radius = settings_.checkedBlurRadius();
    const double fill = std::max(width_ / double(frame.width()), height_ / double(frame.height()));
    const int factor = 2 * static_cast<int>(radius / 4 / fill / 2);
    if (radius >= ImageBlur::kFullResolutionBelow && factor >= 2 &&
        reduceToBgra(frame, std::min(factor, 8), blurSourceImage_)) {
        return blurSourceImage_;
    }
    // A light blur (or a small frame): the whole picture.
    if (blurSource_.width() != frame.width() || blurSource_.height() != frame.height()) {
        blurSource_ = VideoFrame::allocate(frame.width(), frame.height(), PixelFormat::bgra);
    }
    if (blurSource_.isEmpty() || !blurConverter_.convert(frame, blurSource_)) {
        blurSourceImage_ = QImage();
    } else {
        blurSourceImage_ = blurSource_.wrapAsOpaqueImage();
    }
    return blurSourceImage_;
}

void BackgroundRenderer::composeInto(YuvCanvas& target, const VideoFrame& frame, const Rect& cropRect, double time) {
    if (target.width() != width_ || target.height() != height_) return;
    const bool hasFrame = !frame.isEmpty() && frame.format() == PixelFormat::yuv420p;
    const QSize frameSize = hasFrame ? QSize(frame.width(), frame.height()) : QSize();
    const ContentPlacement placement = placeContent(cropRect, frameSize);
    const QRectF& contentInImage = placement.contentInImage;
    const QRectF& cropInFrame = placement.cropInFrame;
    const CoveredArea interior = wholePixelsDrawn(frameSize, cropInFrame, contentInImage, placement.radius);
    // The layers under the content are drawn in BGRA, then converted, wherever the
    // content does not cover a whole 2x2 block.
    const CoveredArea kept = interior.evenInside(0);

    const bool isBlur = settings_.backgroundStyle == BackgroundStyle::blur;
    const UnderLayers under =
        underLayers(settings_, cachedBackground_,
                    isBlur && hasFrame ? blurredBackground(blurSource(frame), kept.largestRect()) : ReducedImage{},
                    settings_.shadowEnabled ? &makeShadow(placement.content) : nullptr, time);
    if (under.isBlur && !under.blurred.image.isNull() && !under.shadow) {
        // The blurred picture alone: enlarged from its reduced size straight into the planes.
        drawReducedInto(target, under.blurred, kept.visibleRegion(QRect(0, 0, width_, height_)));
    } else {
        if (underScratch_.width() != width_ || underScratch_.height() != height_) {
            underScratch_ = QImage(width_, height_, kCompositeFormat);
            if (underScratch_.isNull()) return;
        }
        drawUnder(underScratch_, 0, height_, kept, under);
        for (int y = 0; y < height_; y += 2) {
            const int rows = std::min(2, height_ - y);
            kept.forEachVisibleSpan(
                y, width_, [&](int x0, int x1) { target.convertFrom(underScratch_, QRect(x0, y, x1 - x0, rows)); });
        }
    }
    if (!hasFrame) return;

    // The content: scaled from the decoded planes over the whole 2x2 blocks it
    // touches, then its edge pixels mixed with what lay under them by coverage.
    const QRectF drawn = drawnRect(frameSize, cropInFrame, contentInImage);
    const QRect touched = drawn.intersected(contentInImage).toAlignedRect();
    const QRect area = QRect(QPoint(touched.left() & ~1, touched.top() & ~1),
                             QPoint(((touched.right() + 2) & ~1) - 1, ((touched.bottom() + 2) & ~1) - 1))
                           .intersected(QRect(0, 0, width_ & ~1, height_ & ~1));
    if (area.isEmpty()) return;
    if (edges_.area != area || edges_.shape != contentInImage || edges_.radius != placement.radius ||
        edges_.drawn != drawn) {
        edges_ = findEdges(area, contentInImage, placement.radius, drawn, interior);
    }
    const YuvPlane& lumaPlane = target.plane(0);
    const YuvPlane& uPlane = target.plane(1);
    const YuvPlane& vPlane = target.plane(2);
    edgesUnder_.resize(edges_.pixels.size() + 2 * edges_.blocks.size());
    uint8_t* saved = edgesUnder_.data();
    for (const EdgePoint& p : edges_.pixels) *saved++ = lumaPlane.row(p.y)[p.x];
    for (const EdgePoint& b : edges_.blocks) {
        *saved++ = uPlane.row(b.y)[b.x];
        *saved++ = vPlane.row(b.y)[b.x];
    }

    const double step = cropInFrame.width() / contentInImage.width();
    const double sourceX = cropInFrame.left() + (area.left() - contentInImage.left()) * step;
    const double sourceY = cropInFrame.top() + (area.top() - contentInImage.top()) * step;
    const QRect chromaArea(area.left() / 2, area.top() / 2, area.width() / 2, area.height() / 2);
    // Samples are taken within the pixels the crop touches, as QPainter takes them
    // within its source rectangle: the content's edge shows no pixel from past the crop.
    const QRect within = cropInFrame.toAlignedRect().intersected(QRect(QPoint(0, 0), frameSize));
    for (int i = 0; i < 3; ++i) {
        const int k = i == 0 ? 1 : 2;
        const int left = within.left() / k;
        const int top = within.top() / k;
        const int right = (within.right() + k) / k;  // exclusive
        const int bottom = (within.bottom() + k) / k;
        const YuvPlane source{const_cast<uint8_t*>(frame.data(i)) + static_cast<ptrdiff_t>(top) * frame.stride(i) +
                                  left,
                              frame.stride(i), right - left, bottom - top};
        scalePlaneBilinear(source, sourceX / k - left, sourceY / k - top, step, target.plane(i),
                           i == 0 ? area : chromaArea);
    }

    const auto mix = [](uint8_t under, uint8_t over, int coverage) {
        return static_cast<uint8_t>((under * (255 - coverage) + over * coverage + 127) / 255);
    };
    saved = edgesUnder_.data();
    for (const EdgePoint& p : edges_.pixels) {
        uint8_t& v = lumaPlane.row(p.y)[p.x];
        v = mix(*saved++, v, p.coverage);
    }
    for (const EdgePoint& b : edges_.blocks) {
        uint8_t& u = uPlane.row(b.y)[b.x];
        u = mix(*saved++, u, b.coverage);
        uint8_t& v = vPlane.row(b.y)[b.x];
        v = mix(*saved++, v, b.coverage);
    }
}
