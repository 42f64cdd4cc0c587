#include "platform/media/frame_converter.h"

#include <algorithm>

#include "platform/media/bgra_to_yuv420p.h"
#include "platform/media/video_frame.h"

bool FrameConverter::run(const uint8_t* const srcData[], const int srcStride[], int srcW, int srcH,
                         AVPixelFormat srcFormat, VideoFrame& dst) {
    if (dst.isEmpty() || srcW <= 0 || srcH <= 0) {
        return false;
    }
    const AVPixelFormat dstFormat = toAvPixelFormat(dst.format());
    if (srcFormat == AV_PIX_FMT_BGRA && dstFormat == AV_PIX_FMT_YUV420P && srcW == dst.width() &&
        srcH == dst.height()) {
        bgraToYuv420p(srcData[0], srcStride[0], srcW, srcH, *dst.avFrame());
        return true;
    }
    SwsContext* context = contextFor({srcW, srcH, int(srcFormat), dst.width(), dst.height(), int(dstFormat)});
    if (!context) {
        return false;
    }
    AVFrame* out = dst.avFrame();
    const int lines = sws_scale(context, srcData, srcStride, 0, srcH, out->data, out->linesize);
    return lines == dst.height();
}

SwsContext* FrameConverter::contextFor(const Key& key) {
    for (size_t i = 0; i < contexts_.size(); ++i) {
        if (contexts_[i].key == key) {
            std::rotate(contexts_.begin(), contexts_.begin() + long(i), contexts_.begin() + long(i) + 1);
            return contexts_.front().context.get();
        }
    }
    const auto [srcW, srcH, srcFormat, dstW, dstH, dstFormat] = key;
    // Bilinear both for scaling and for the chroma of a same-size conversion.
    SwsContextPtr context(sws_getContext(srcW, srcH, AVPixelFormat(srcFormat), dstW, dstH, AVPixelFormat(dstFormat),
                                         SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!context) {
        return nullptr;
    }
    // Our movies are BT.709, limited range (the writer tags them so); RGB is full range.
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    const int srcFullRange = srcFormat == AV_PIX_FMT_BGRA ? 1 : 0;
    const int dstFullRange = dstFormat == AV_PIX_FMT_BGRA ? 1 : 0;
    if (sws_setColorspaceDetails(context.get(), bt709, srcFullRange, bt709, dstFullRange, 0, 1 << 16, 1 << 16) < 0) {
        return nullptr;
    }
    if (contexts_.size() == kMaxContexts) {
        contexts_.pop_back();
    }
    contexts_.insert(contexts_.begin(), Cached{key, std::move(context)});
    return contexts_.front().context.get();
}

bool FrameConverter::convert(const VideoFrame& src, VideoFrame& dst) {
    if (src.isEmpty()) {
        return false;
    }
    return convertAv(*src.avFrame(), dst);
}

bool FrameConverter::convertBgra(const uint8_t* bgra, int strideBytes, int width, int height, VideoFrame& dst) {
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
