#include "platform/media/video_frame.h"

extern "C" {
#include <libavutil/imgutils.h>
}

AVPixelFormat toAvPixelFormat(PixelFormat format) {
    return format == PixelFormat::bgra ? AV_PIX_FMT_BGRA : AV_PIX_FMT_YUV420P;
}

VideoFrame VideoFrame::allocate(int width, int height, PixelFormat format) {
    VideoFrame result;
    if (width <= 0 || height <= 0) {
        return result;
    }
    AvFramePtr frame(av_frame_alloc());
    if (!frame) {
        return result;
    }
    frame->width = width;
    frame->height = height;
    frame->format = toAvPixelFormat(format);
    // 64-byte rows suit both QImage (4-byte aligned) and swscale's SIMD paths.
    if (av_frame_get_buffer(frame.get(), 64) < 0) {
        return result;
    }
    result.frame_ = std::move(frame);
    return result;
}

VideoFrame VideoFrame::adopt(AvFramePtr frame) {
    VideoFrame result;
    result.frame_ = std::move(frame);
    return result;
}

PixelFormat VideoFrame::format() const {
    return frame_ && frame_->format == AV_PIX_FMT_BGRA ? PixelFormat::bgra : PixelFormat::yuv420p;
}

QImage VideoFrame::wrapAsImage() {
    if (isEmpty() || frame_->format != AV_PIX_FMT_BGRA) {
        return {};
    }
    return QImage(frame_->data[0], frame_->width, frame_->height, frame_->linesize[0],
                  QImage::Format_ARGB32_Premultiplied);
}

QImage VideoFrame::wrapAsImage() const {
    if (isEmpty() || frame_->format != AV_PIX_FMT_BGRA) {
        return {};
    }
    // The const constructor never detaches into the frame's memory.
    return QImage(static_cast<const uchar*>(frame_->data[0]), frame_->width, frame_->height,
                  frame_->linesize[0], QImage::Format_ARGB32_Premultiplied);
}

QImage VideoFrame::wrapAsOpaqueImage() const {
    if (isEmpty() || frame_->format != AV_PIX_FMT_BGRA) {
        return {};
    }
    return QImage(static_cast<const uchar*>(frame_->data[0]), frame_->width, frame_->height, frame_->linesize[0],
                  QImage::Format_RGB32);
}

bool VideoFrame::makeWritable() {
    return frame_ && av_frame_make_writable(frame_.get()) >= 0;
}
