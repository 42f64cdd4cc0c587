// The one Gaussian blur of the compositor: the blurred background, the content's
// shadow, the camera bubble's shadow and the editor's preview all use it. A radius
// is the Gaussian's standard deviation in output pixels (the radius of the
// background and shadow settings); the kernel reaches 3 radii. Pixels outside the
// source count as transparent, so a blur fades out at the source's edges.
//
// Large radii are blurred at reduced resolution: a Gaussian of standard deviation
// r keeps only frequencies below about 1/r, so a grid whose cells are r/4 pixels
// wide carries everything the blurred picture holds (the response at that grid's
// Nyquist frequency is exp(-8 pi^2), nothing). The source is area-averaged onto
// that grid (a box filter one cell wide, which also keeps fine detail from folding
// into the grid), blurred there with a standard deviation reduced by the variance
// that the averaging and the final bilinear enlargement add, and drawn back
// enlarged. Against an exact full-size Gaussian the result stays within a few
// 8-bit levels even on hard-edged screen content (tests/export/image_blur_test.cpp
// holds it to that), at a small fraction of the cost.
//
// Owned by one renderer and used by one thread at a time; it keeps its buffers
// between calls so that a blur per frame allocates nothing.
#pragma once

#include <vector>

#include <QImage>
#include <QRectF>

// A picture held at reduced resolution: drawn smoothly scaled into `rect` (canvas
// pixels, the same space as the arguments that made it) it is the blurred picture.
// `rect` reaches one grid cell beyond the region asked for on every side; a painter
// clipped to the region shows exactly the region.
struct ReducedImage {
    QImage image;
    QRectF rect;
};

class ImageBlur {
public:
    // Radii below this are blurred at full resolution.
    static constexpr double kFullResolutionBelow = 4;

    // Blurs `source` as it appears when drawn into `placed` (canvas pixels, any scale)
    // over a transparent canvas, and returns the part that falls in `region`.
    // A radius of 0 (or below, or not a number) only resamples. Empty when the
    // source, `placed` or `region` is empty. `hidden` (canvas pixels) is a part of the
    // region that will not be shown, such as what opaque content covers: the result
    // is exact outside it and may hold anything inside it, and what only it needs is
    // not computed.
    ReducedImage blurPlaced(const QImage& source, const QRectF& placed, const QRectF& region, double radius,
                            const QRectF& hidden = QRectF());

    // The same, drawn out at full size: an image of region's size (rounded up),
    // its top-left corner at region's top-left corner.
    QImage blurToImage(const QImage& source, const QRectF& placed, const QRectF& region, double radius);

    // Draws a ReducedImage smoothly enlarged into its rect with `painter`.
    static void draw(class QPainter& painter, const ReducedImage& image);

private:
    struct Grid;
    struct SkippedCells;
    struct Tap {
        int from;
        int to;
        float weight;
    };

    // The phases of blurPlaced, in order.
    static Grid planGrid(const QRectF& region, double radius);
    void makeKernels(const Grid& grid, double radius);
    SkippedCells skippedCells(const Grid& grid, const QRectF& hidden) const;
    void averageOntoGrid(const QImage& source, const QRectF& placed, const Grid& grid, const SkippedCells& skipped);
    void blurGrid(const Grid& grid, const SkippedCells& skipped);
    QImage gridImage(const Grid& grid, const SkippedCells& skipped) const;

    static void makeTaps(std::vector<Tap>& taps, int pixels, double start, double pixelSize, double gridStart,
                         double cellSize, int cells);

    std::vector<float> rows_;  // source rows resampled to the grid's width
    std::vector<float> grid_;  // the grid, then the blurred grid
    std::vector<float> pass_;  // scratch of the separable blur
    std::vector<float> kernelX_;
    std::vector<float> kernelY_;
    std::vector<Tap> columnTaps_;
    std::vector<Tap> rowTaps_;
};
