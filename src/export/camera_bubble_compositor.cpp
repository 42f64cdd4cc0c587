#include "export/camera_bubble_compositor.h"

#include <algorithm>
#include <cmath>

#include <QPainterPath>

#include "export/background_painting.h"
#include "export/drawing_scale.h"
#include "export/image_blur.h"

namespace {

constexpr double kMaxOutputSide = 16384;

double bubbleOutputSide(double side) { return std::isfinite(side) && side > 0 ? std::min(side, kMaxOutputSide) : 0; }

QPainterPath roundedSquare(const QRectF& rect, double radius) {
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.addRoundedRect(rect, radius, radius);
    return path;
}

}  // namespace

CameraOverlayRenderer::CameraOverlayRenderer(const CameraSettings& settings, Size outputSize, double drawingScale)
    : settings_(settings), outputSize_{bubbleOutputSide(outputSize.width), bubbleOutputSide(outputSize.height)} {
    // Held where the reach and the radius are made from it: the scale bounds the
    // shadow's image and the blur's kernel.
    const double scale = checkedDrawingScale(drawingScale);
    if (scale != 1) {
        shadowReach_ = std::max(1, static_cast<int>(std::lround(kShadowReach * scale)));
        shadowRadius_ = kShadowRadius * scale;
    }
    // The bubble lies inside the output, so its shadow never shows farther from it
    // than the output's longer side: the reach, and the shadow's image, stop there.
    const double longerSide = std::max(outputSize_.width, outputSize_.height);
    shadowReach_ = std::min(shadowReach_, std::max(1, static_cast<int>(std::ceil(longerSide))));
    side_ = outputSize_.width * settings_.checkedSizeFraction();
    pixels_ = side_ > 0 ? std::max(1, static_cast<int>(std::ceil(side_))) : 0;
    if (pixels_ > 0) {
        mask_ = makeMask();
        border_ = makeBorder();
        shadow_ = makeShadow();
    }
}

Rect CameraOverlayRenderer::bubbleRect() const {
    const double w = outputSize_.width;
    const double h = outputSize_.height;
    const double margin = w * settings_.checkedMarginFraction();
    const bool right =
        settings_.position == CameraPosition::bottomRight || settings_.position == CameraPosition::topRight;
    const bool bottom =
        settings_.position == CameraPosition::bottomRight || settings_.position == CameraPosition::bottomLeft;
    return Rect(right ? w - side_ - margin : margin, bottom ? margin : h - side_ - margin, side_, side_);
}

double CameraOverlayRenderer::shapeRadius() const { return std::min(pixels_ / 2.0, settings_.checkedCornerRadius()); }

QImage CameraOverlayRenderer::makeMask() const {
    QImage mask(pixels_, pixels_, kCompositeFormat);
    if (mask.isNull()) return mask;
    mask.fill(Qt::transparent);
    QPainter painter(&mask);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(roundedSquare(QRectF(0, 0, pixels_, pixels_), shapeRadius()), Qt::white);
    return mask;
}

QImage CameraOverlayRenderer::makeBorder() const {
    const double width = std::min(settings_.checkedBorderWidth(), pixels_ / 2.0);
    if (!(width > 0)) return {};
    QImage border(pixels_, pixels_, kCompositeFormat);
    if (border.isNull()) return border;
    border.fill(Qt::transparent);
    QPainter painter(&border);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF inset = QRectF(0, 0, pixels_, pixels_).adjusted(width / 2, width / 2, -width / 2, -width / 2);
    painter.strokePath(roundedSquare(inset, shapeRadius()), QPen(toQColor(settings_.borderColor), width));
    return border;
}

QImage CameraOverlayRenderer::makeShadow() const {
    const int n = pixels_ + 2 * shadowReach_;
    QImage shape(n, n, kCompositeFormat);
    if (shape.isNull()) return shape;
    shape.fill(Qt::transparent);
    {
        QPainter painter(&shape);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor black(Qt::black);
        black.setAlphaF(static_cast<float>(kShadowOpacity));
        painter.fillPath(roundedSquare(QRectF(shadowReach_, shadowReach_, pixels_, pixels_), shapeRadius()), black);
    }
    ImageBlur blur;
    const QRectF whole(0, 0, n, n);
    return blur.blurToImage(shape, whole, whole, shadowRadius_);
}

std::optional<PlacedImage> CameraOverlayRenderer::render(const QImage& cameraFrame) const {
    if (pixels_ < 1 || cameraFrame.isNull() || mask_.isNull()) return std::nullopt;
    const QImage frame =
        cameraFrame.format() == kCompositeFormat ? cameraFrame : cameraFrame.convertToFormat(kCompositeFormat);

    // The centre of the picture fills the square: the longer side loses equal strips
    // at both ends.
    const double w = frame.width();
    const double h = frame.height();
    const double cut = std::min(w, h);
    const QRect source(static_cast<int>(std::lround((w - cut) / 2)), static_cast<int>(std::lround((h - cut) / 2)),
                       static_cast<int>(cut), static_cast<int>(cut));
    // Area-averaged when the picture is larger than the bubble (the usual case), so fine
    // detail does not alias; bilinear when it is smaller.
    // The square is scaled where it lies in the frame, without a copy of it first.
    const QImage square(frame.constBits() + source.y() * frame.bytesPerLine() + source.x() * 4, source.width(),
                        source.height(), frame.bytesPerLine(), frame.format());
    QImage bubble = square.scaled(pixels_, pixels_, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // A square of the bubble's own size comes back as it is, over the caller's picture;
    // the bubble outlives that picture.
    if (bubble.constBits() == square.constBits()) bubble = square.copy();
    if (bubble.isNull()) return std::nullopt;
    if (bubble.format() != kCompositeFormat) bubble = bubble.convertToFormat(kCompositeFormat);
    {
        QPainter painter(&bubble);
        painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        painter.drawImage(0, 0, mask_);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        if (!border_.isNull()) painter.drawImage(0, 0, border_);
    }
    const Rect place = bubbleRect();
    if (!settings_.shadowEnabled || shadow_.isNull()) return PlacedImage{bubble, place.origin};
    QImage withShadow = shadow_.copy();
    {
        QPainter painter(&withShadow);
        painter.drawImage(shadowReach_, shadowReach_, bubble);
    }
    return PlacedImage{withShadow, Point{place.origin.x - shadowReach_, place.origin.y - shadowReach_}};
}
