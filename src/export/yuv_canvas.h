// The export's drawing surface when it composes straight into the encoder's
// picture: a view of a yuv420p frame's three planes (BT.709 limited range, each
// chroma sample the average of its 2x2 block of pixels, as bgraToYuv420p makes
// them), with the few operations the export composer needs. It owns nothing; the
// frame must outlive it. One thread at a time.
#pragma once

#include <cstdint>

#include <QImage>
#include <QPoint>
#include <QRect>

class VideoFrame;

// One plane of a picture: `width` x `height` bytes, rows `stride` bytes apart.
struct YuvPlane {
    uint8_t* data = nullptr;
    int stride = 0;
    int width = 0;
    int height = 0;

    uint8_t* row(int y) const { return data + static_cast<ptrdiff_t>(y) * stride; }
};

class YuvCanvas {
public:
    // `frame` must be a non-empty yuv420p frame.
    explicit YuvCanvas(VideoFrame& frame);
    YuvCanvas(YuvPlane y, YuvPlane u, YuvPlane v);

    int width() const { return planes_[0].width; }
    int height() const { return planes_[0].height; }
    // 0: luma, 1: U, 2: V.
    const YuvPlane& plane(int index) const { return planes_[index]; }

    // Converts the pixels of `rect` of `source` (a kCompositeFormat image of the
    // canvas's size) into the canvas. The rectangle's corners lie on even
    // coordinates, except at the canvas's own right and bottom edges.
    void convertFrom(const QImage& source, const QRect& rect);

    // Lays `layer` (kCompositeFormat, premultiplied) over the canvas, source-over,
    // its top-left pixel on `topLeft` (image rows); what falls outside is dropped.
    void blendOver(const QImage& layer, QPoint topLeft);

private:
    YuvPlane planes_[3];
};

// Scales part of a plane into `dstRect` of another with bilinear filtering (the
// filter QPainter's smooth image drawing uses): destination pixel i of a row
// samples the source at sourceX + (i + 0.5) x step - 0.5, where sourceX is the
// source position of the rectangle's left edge, and the same down the rows.
// Positions outside the source take its nearest edge pixel.
void scalePlaneBilinear(const YuvPlane& source, double sourceX, double sourceY, double step, const YuvPlane& target,
                        const QRect& dstRect);
// The same with a step of its own down the rows.
void scalePlaneBilinear(const YuvPlane& source, double sourceX, double sourceY, double stepX, double stepY,
                        const YuvPlane& target, const QRect& dstRect);

// `frame` (yuv420p) reduced `factor` times each way (an even factor; the last
// columns and rows that do not fill a block are left out), each pixel the average of
// its block, as opaque BGRA (QImage::Format_RGB32) in `target`, which is reused when
// it has the size. False when the frame is not yuv420p or smaller than a block.
bool reduceToBgra(const VideoFrame& frame, int factor, QImage& target);
