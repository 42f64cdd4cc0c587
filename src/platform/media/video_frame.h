// VideoFrame: one owned picture in memory (BGRA or planar YUV 4:2:0), the unit
// that the media reader hands out and the media writer takes in. Move-only; the
// pixels live in a libav frame so encoders and scalers can use them directly.
#pragma once

#include <cstdint>

#include <QImage>

#include "platform/media/av_handles.h"

enum class PixelFormat {
    bgra,     // 4 bytes a pixel, B G R A in memory (QImage::Format_ARGB32_Premultiplied)
    yuv420p,  // the encoders' input: three planes, chroma halved both ways; BT.709, limited range
};

class VideoFrame {
public:
    VideoFrame() = default;
    // A frame with freshly allocated, uninitialised pixels; empty when the
    // allocation fails or the size is not positive.
    static VideoFrame allocate(int width, int height, PixelFormat format);
    // Takes over a libav frame as it is when canAdopt says; empty for any other
    // (convert it with FrameConverter instead).
    static VideoFrame adopt(AvFramePtr frame);
    // Whether the frame is in one of the formats above as this type holds it: BGRA,
    // or yuv420p whose colours are kVideoFrameColours (see pictureColoursOf).
    static bool canAdopt(const AVFrame& frame);

    bool isEmpty() const { return !frame_ || !frame_->data[0]; }
    int width() const { return frame_ ? frame_->width : 0; }
    int height() const { return frame_ ? frame_->height : 0; }
    PixelFormat format() const;
    uint8_t* data(int plane = 0) { return frame_->data[plane]; }
    const uint8_t* data(int plane = 0) const { return frame_->data[plane]; }
    int stride(int plane = 0) const { return frame_->linesize[plane]; }

    // A QImage over this frame's BGRA pixels, without a copy; valid while the
    // frame lives and is not written elsewhere. Null for planar frames.
    QImage wrapAsImage();
    QImage wrapAsImage() const;
    // The same as QImage::Format_RGB32, which says that every pixel is opaque: for
    // frames whose alpha bytes are all 255, as decoded video converted to BGRA is.
    QImage wrapAsOpaqueImage() const;

    // Makes the pixels safe to write when an encoder still holds a reference.
    bool makeWritable();

    AVFrame* avFrame() { return frame_.get(); }
    const AVFrame* avFrame() const { return frame_.get(); }

private:
    AvFramePtr frame_;
};

AVPixelFormat toAvPixelFormat(PixelFormat format);

// Pictures this large go on huge pages (allocateHugePageBuffer): a fresh one then
// costs a couple of page faults instead of hundreds (each a trap, and dear under
// virtualisation), and walking it misses the TLB far less.
inline constexpr size_t kHugePageBuffersFrom = size_t(2) << 20;

// A buffer of at least `size` bytes on 2 MiB boundaries, the kernel asked to back
// it with huge pages where it can (pictures of a few MiB then cost a couple of page
// faults instead of hundreds); null when out of memory. The memory is uninitialised.
AVBufferRef* allocateHugePageBuffer(size_t size);

// FrameConverter, which converts and scales these frames, comes with them.
#include "platform/media/frame_converter.h"
