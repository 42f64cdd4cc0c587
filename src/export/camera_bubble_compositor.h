// The camera bubble of the export: one camera frame filled into a rounded square
// (a circle with the default radius) in a corner of the output, with an optional
// border and an optional soft shadow. Made once per export; the shapes are built
// once, the bubble anew for every frame. Used by the export's task alone.
//
// Geometry is output pixels, y up (bottom-left origin).
#pragma once

#include <optional>

#include <QImage>

#include "export/placed_image.h"
#include "model/camera_settings.h"
#include "model/geometry.h"

class CameraOverlayRenderer {
public:
    // How far the shadow reaches beyond the bubble, and its blur radius.
    static constexpr int kShadowReach = 24;
    static constexpr double kShadowRadius = 8;
    static constexpr double kShadowOpacity = 0.4;

    // `drawingScale`: for a bubble drawn at that scale of the output, the shadow's
    // reach and radius are multiplied by it, held by checkedDrawingScale (the settings'
    // lengths are scaled by the caller). The reach is at most the output's longer side.
    CameraOverlayRenderer(const CameraSettings& settings, Size outputSize, double drawingScale = 1);

    const CameraSettings& settings() const { return settings_; }
    Size outputSize() const { return outputSize_; }

    // The bubble's side and its square on the output (y up): side = W x sizeFraction,
    // margin = W x marginFraction from the two nearest edges of its corner.
    double side() const { return side_; }
    Rect bubbleRect() const;
    // The corner radius of the shapes: cornerRadius limited to half the side.
    double shapeRadius() const;

    // The bubble for one camera frame, placed on the output; none when the side is
    // under one pixel or the frame is empty.
    // Changes nothing: compose threads may share one.
    std::optional<PlacedImage> render(const QImage& cameraFrame) const;

    // The shapes, n x n pixels (n = side rounded up): the opaque white mask, the border
    // stroked inside the square, and the blurred shadow reaching shadowReach() pixels
    // beyond the square on every side ((n + 2 x reach) squared, square at (reach, reach)).
    QImage makeMask() const;
    QImage makeBorder() const;
    QImage makeShadow() const;
    int shadowReach() const { return shadowReach_; }

private:
    CameraSettings settings_;
    Size outputSize_;
    double side_ = 0;
    int pixels_ = 0;
    int shadowReach_ = kShadowReach;
    double shadowRadius_ = kShadowRadius;
    QImage mask_;
    QImage border_;
    QImage shadow_;
};
