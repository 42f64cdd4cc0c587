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
#include <vector>

#include <QImage>
#include <QRegion>

#include "export/image_blur.h"
#include "export/image_scaler.h"
#include "export/placed_image.h"
#include "model/appearance_settings.h"
#include "model/geometry.h"
#include "platform/media/video_frame.h"

class YuvCanvas;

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
    // The same frame drawn into `target` (a yuv420p canvas of the output size) from
    // `frame`, a decoded yuv420p picture: the content is scaled from its planes
    // straight into the canvas's, and only the layers around it are drawn in BGRA
    // and converted. Nothing is drawn when the canvas is not of the output size; a
    // frame that is not yuv420p shows as no frame.
    void composeInto(YuvCanvas& target, const VideoFrame& frame, const Rect& crop, double time);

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

    // A pixel or a 2x2 block at the content's edge, with the part of it the content
    // covers (0-255).
    struct EdgePoint {
        int x = 0;
        int y = 0;
        int coverage = 0;
    };
    // The edge of the content drawn into a yuv420p canvas, kept while the content's
    // place stays.
    struct ContentEdges {
        QRect area;  // the 2x2 blocks the content touches
        QRectF shape;
        double radius = 0;
        QRectF drawn;
        std::vector<EdgePoint> pixels;  // below full coverage
        std::vector<EdgePoint> blocks;  // chroma samples, below full coverage
    };

private:
    // Where the content of a frame goes (image rows) and its corner radius.
    struct ContentPlacement {
        Rect content;  // output pixels, y up
        QRectF contentInImage;
        QRectF cropInFrame;
        double radius = 0;
    };
    // Fits the crop (the whole frame when it is not usable) into the padded output and
    // records where the content went.
    ContentPlacement placeContent(const Rect& crop, QSize frameSize);
    // A BGRA picture of `frame` for the blurred background, reduced as far as the blur allows.
    const QImage& blurSource(const VideoFrame& frame);
    // Draws `reduced` (opaque, drawn over what lies there) into the canvas within
    // `region` (whole 2x2 blocks).
    void drawReducedInto(YuvCanvas& target, const ReducedImage& reduced, const QRegion& region);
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
    // The yuv420p drawing's own: the layers under the content in BGRA, the blur's
    // reduced picture, the content's edge and what lay under it.
    QImage underScratch_;
    FrameConverter blurConverter_;
    VideoFrame blurSource_;
    QImage blurSourceImage_;
    ContentEdges edges_;
    std::vector<uint8_t> edgesUnder_;
    std::vector<uint8_t> reducedPlanes_[3];
};
