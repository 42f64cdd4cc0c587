// Turns one screen frame and its zoom crop into a finished output frame: the
// background of the chosen style over the whole output, the cropped frame placed
// inside it with padding, its corners rounded, a soft shadow under it. The export
// makes one per export once it knows the output size and composes every frame
// with it, then reads contentScale()/contentOffset() to place the overlays on the
// same content. Used by one thread at a time.
//
// Geometry is y up (bottom-left origin): output pixels for the output, video pixels
// for the frame and the crop. A source point p inside the crop lands on the output at
// contentOffset() + contentScale() x (p - crop origin).
#pragma once

#include <optional>

#include <QImage>

#include "export/image_blur.h"
#include "export/image_scaler.h"
#include "export/placed_image.h"
#include "model/appearance_settings.h"
#include "model/geometry.h"

class BackgroundRenderer {
public:
    // Largest output side drawn; larger sizes are clamped to it.
    static constexpr double kMaxOutputSide = 16384;

    // Prepares the static background; an output size that is not a positive finite
    // number becomes 1 pixel (and is clamped to kMaxOutputSide).
    BackgroundRenderer(const AppearanceSettings& settings, Size outputSize);

    const AppearanceSettings& settings() const { return settings_; }
    Size outputSize() const { return outputSize_; }
    // The output image's size in whole pixels.
    int outputWidth() const { return width_; }
    int outputHeight() const { return height_; }

    // The finished frame for `frame` (the whole source frame) shown through `crop`
    // (video pixels, y up) at output time `time`: a new output-sized image.
    QImage compose(const QImage& frame, const Rect& crop, double time);
    // The same, drawn into `target` (reused when it already has the output size and
    // kCompositeFormat, e.g. a writer's frame wrapped as an image; replaced otherwise).
    void composeInto(QImage& target, const QImage& frame, const Rect& crop, double time);

    // Where the last composed frame put its content.
    double contentScale() const { return contentScale_; }
    Point contentOffset() const { return contentOffset_; }
    // The content rectangle of the last composed frame, output pixels, y up.
    Rect contentRect() const { return cachedContentRect_; }
    // The corner radius used for a content rectangle: cornerRadius limited to half
    // its shorter side.
    double cornerRadiusFor(const Rect& contentRect) const;

    // --- the pieces, each an output-sized image (public for the tests and the preview) ---
    QImage makeGradientBackground() const;
    QImage makeWallpaperBackground() const;
    QImage makeAnimatedWallpaperBackground(double time) const;
    // The full frame scaled to fill the output, centred, and blurred by blurRadius.
    QImage makeBlurredBackground(const QImage& frame);
    // The shadow under a content rectangle (cached for the last rectangle).
    const PlacedImage& makeShadow(const Rect& contentRect);

private:
    void prepareBackground();
    void prepareForContent(const Rect& contentRect);
    // The blurred background of one frame at reduced size, filling the output; exact
    // outside `hidden` (output image pixels that will not show).
    ReducedImage blurredBackground(const QImage& frame, const QRectF& hidden);

    AppearanceSettings settings_;
    Size outputSize_;
    int width_ = 1;
    int height_ = 1;
    double contentScale_ = 1;
    Point contentOffset_;

    QImage cachedBackground_;  // null for the blur style and the animated wallpaper
    std::optional<PlacedImage> cachedShadow_;
    Rect cachedContentRect_;
    ImageBlur blur_;
    QImage lanczosScratch_;
    ImageScaler scaler_;
};
