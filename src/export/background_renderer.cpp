#include "export/background_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <QPainterPath>
#include <QRegion>

#include "export/background_painting.h"
#include "export/parallel_bands.h"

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

// The whole pixels that `frame` shown through `crop` (image rows) in `content` with
// corners of `radius` draws into at full coverage. Only the part of the crop inside
// the frame is drawn, so only its place counts.
CoveredArea wholePixelsDrawn(const QImage& frame, const QRectF& crop, const QRectF& content, double radius) {
    if (frame.isNull() || crop.isEmpty()) return {};
    const QRectF inside = crop.intersected(QRectF(frame.rect()));
    if (inside.isEmpty()) return {};
    const double sx = content.width() / crop.width();
    const double sy = content.height() / crop.height();
    const QRectF drawn(content.left() + (inside.left() - crop.left()) * sx,
                       content.top() + (inside.top() - crop.top()) * sy, inside.width() * sx, inside.height() * sy);
    CoveredArea area(content, radius);
    area.intersect(drawn);
    return area;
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

void BackgroundRenderer::composeInto(QImage& target, const QImage& frameImage, const Rect& cropRect, double time) {
    if (target.width() != width_ || target.height() != height_ || target.format() != kCompositeFormat) {
        target = QImage(width_, height_, kCompositeFormat);
        if (target.isNull()) return;
    }
    const QImage frame =
        frameImage.isNull() || frameImage.format() == kCompositeFormat || frameImage.format() == kOpaqueFrameFormat
            ? frameImage
            : frameImage.convertToFormat(kCompositeFormat);

    // The crop: a rectangle the caller gave that is not usable shows the whole frame.
    Rect crop = cropRect;
    if (!isUsableRect(crop)) {
        crop = frame.isNull() ? Rect(0, 0, width_, height_) : Rect(0, 0, frame.width(), frame.height());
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

    const QRectF contentInImage = toImageRect(content, height_);
    const QRectF cropInFrame = toImageRect(crop, frame.height());
    const double radius = cornerRadiusFor(content);
    const QPainterPath contentShape = roundedPath(contentInImage, radius);
    const CoveredArea interior = wholePixelsDrawn(frame, cropInFrame, contentInImage, radius);
    // Those of them that hide what lies under them: none unless the frame's format
    // says every pixel is opaque.
    const CoveredArea covered = frame.hasAlphaChannel() ? CoveredArea{} : interior;
    const QRect contentPixels = contentInImage.toAlignedRect();

    // What changes per frame is made before the bands draw.
    ReducedImage blurred;
    std::vector<WallpaperPreset::Blob> blobs;
    const bool isBlur = settings_.backgroundStyle == BackgroundStyle::blur;
    const bool isAnimated = settings_.backgroundStyle == BackgroundStyle::wallpaper && settings_.animateBackground;
    if (isBlur) blurred = blurredBackground(frame, covered.largestRect());
    if (isAnimated) blobs = WallpaperPreset::animatedBlobs(settings_.wallpaperPreset.palette().blobs, time);
    const PlacedImage* shadow = settings_.shadowEnabled ? &makeShadow(content) : nullptr;
    const qsizetype bytesPerLine = target.bytesPerLine();
    uchar* bits = target.bits();

    runInBands(
        height_,
        [&](int top, int bottom) {
            QImage band(bits + top * bytesPerLine, width_, bottom - top, bytesPerLine, kCompositeFormat);
            // The layers under the content are laid only where the content leaves them visible.
            const bool fillBlack = isBlur ? blurred.image.isNull() : cachedBackground_.isNull();
            for (int y = top; y < bottom; ++y) {
                uchar* line = band.scanLine(y - top);
                covered.forEachVisibleSpan(y, width_, [&](int x0, int x1) {
                    if (fillBlack) {
                        std::fill(reinterpret_cast<QRgb*>(line) + x0, reinterpret_cast<QRgb*>(line) + x1,
                                  qRgb(0, 0, 0));
                    } else if (!isBlur) {
                        std::memcpy(line + x0 * 4, cachedBackground_.constScanLine(y) + x0 * 4,
                                    static_cast<size_t>(x1 - x0) * 4);
                    }
                });
            }
            QPainter painter(&band);
            painter.translate(0, -top);
            const bool clipped = !covered.isEmpty() && (isBlur || isAnimated || shadow);
            if (clipped) painter.setClipRegion(covered.visibleRegion(QRect(0, top, width_, bottom - top)));
            if (isBlur && !blurred.image.isNull()) {
                painter.setCompositionMode(QPainter::CompositionMode_Source);
                ImageBlur::draw(painter, blurred);
                painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            } else if (isAnimated) {
                const WallpaperPreset::Palette& palette = settings_.wallpaperPreset.palette();
                paintWallpaper(painter, QRectF(0, 0, width_, height_), palette.base, blobs);
            }
            if (shadow) compositeOver(painter, height_, *shadow);
            if (clipped) painter.setClipping(false);
            if (!frame.isNull()) {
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
                for (const QRect& r : QRegion(contentPixels.intersected(bandRect)).subtracted(whole)) {
                    if (crossesCorner) {
                        painter.setClipPath(contentShape);
                        painter.setClipRect(r, Qt::IntersectClip);
                    } else {
                        painter.setClipRect(r);
                    }
                    painter.drawImage(contentInImage, frame, cropInFrame);
                }
                painter.setClipping(false);
            }
        },
        width_ * 16.0);  // drawing several layers costs about this much per pixel
}
