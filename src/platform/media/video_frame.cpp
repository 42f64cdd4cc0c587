#include "platform/media/video_frame.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
}

std::string avErrorText(const std::string& doing, int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    if (av_strerror(code, text, sizeof text) < 0) {
        return doing + ": error " + std::to_string(code);
    }
    return doing + ": " + text;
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

bool VideoFrame::makeWritable() {
    return frame_ && av_frame_make_writable(frame_.get()) >= 0;
}

bool FrameConverter::run(const uint8_t* const srcData[], const int srcStride[], int srcW, int srcH,
                         AVPixelFormat srcFormat, VideoFrame& dst) {
    if (dst.isEmpty() || srcW <= 0 || srcH <= 0) {
        return false;
    }
    const AVPixelFormat dstFormat = toAvPixelFormat(dst.format());
    // Bilinear both for scaling and for the chroma of a same-size conversion.
    const int flags = SWS_BILINEAR;
    const std::array<int, 6> key{srcW, srcH, int(srcFormat), dst.width(), dst.height(), int(dstFormat)};
    SwsContext* context = sws_getCachedContext(owner_.release(), srcW, srcH, srcFormat, dst.width(),
                                               dst.height(), dstFormat, flags, nullptr, nullptr, nullptr);
    owner_.reset(context);
    if (!context) {
        return false;
    }
    if (key != colorDetailsKey_) {
        // Our movies are BT.709, limited range (the writer tags them so); RGB is full range.
        const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
        const int srcFullRange = srcFormat == AV_PIX_FMT_BGRA ? 1 : 0;
        const int dstFullRange = dstFormat == AV_PIX_FMT_BGRA ? 1 : 0;
        if (sws_setColorspaceDetails(context, bt709, srcFullRange, bt709, dstFullRange, 0, 1 << 16, 1 << 16) < 0) {
            return false;
        }
        colorDetailsKey_ = key;
    }
    AVFrame* out = dst.avFrame();
    const int lines = sws_scale(context, srcData, srcStride, 0, srcH, out->data, out->linesize);
    return lines == dst.height();
}

bool FrameConverter::convert(const VideoFrame& src, VideoFrame& dst) {
    if (src.isEmpty()) {
        return false;
    }
    return convertAv(*src.avFrame(), dst);
}

bool FrameConverter::convertBgra(const uint8_t* bgra, int strideBytes, int width, int height,
                                 VideoFrame& dst) {
    if (!bgra) {
        return false;
    }
    const uint8_t* data[4] = {bgra, nullptr, nullptr, nullptr};
    const int strides[4] = {strideBytes, 0, 0, 0};
    return run(data, strides, width, height, AV_PIX_FMT_BGRA, dst);
}

bool FrameConverter::convertAv(const AVFrame& src, VideoFrame& dst) {
    return run(src.data, src.linesize, src.width, src.height, static_cast<AVPixelFormat>(src.format), dst);
}
