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

namespace {

// BGRA → yuv420p, same size, BT.709 limited range, chroma averaged over each 2x2
// block. Several times faster than swscale's generic path for this pair, which
// matters: every exported frame goes through it. Alpha is ignored (output is opaque).
// Built at -O3 so the loops are vectorised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC push_options
#pragma GCC optimize("O3")
#endif
void bgraToYuv420p(const uint8_t* src, int srcStride, int width, int height, AVFrame& dst) {
    // Coefficients x 65536.
    constexpr int yr = 11966, yg = 40254, yb = 4064;
    constexpr int ur = -6596, ug = -22189, ub = 28785;
    constexpr int vr = 28785, vg = -26145, vb = -2640;
    const auto rowAt = [&](int y) {
        return reinterpret_cast<const uint32_t*>(src + static_cast<ptrdiff_t>(y) * srcStride);
    };
    for (int y = 0; y < height; ++y) {
        const uint32_t* row = rowAt(y);
        uint8_t* out = dst.data[0] + static_cast<ptrdiff_t>(y) * dst.linesize[0];
        for (int x = 0; x < width; ++x) {
            const uint32_t p = row[x];  // B G R A in memory
            const int b = p & 255, g = (p >> 8) & 255, r = (p >> 16) & 255;
            out[x] = static_cast<uint8_t>(16 + ((yr * r + yg * g + yb * b + 32768) >> 16));
        }
    }
    const int chromaWidth = (width + 1) / 2;
    for (int y = 0; y < height; y += 2) {
        const uint32_t* row0 = rowAt(y);
        const uint32_t* row1 = y + 1 < height ? rowAt(y + 1) : row0;
        uint8_t* outU = dst.data[1] + static_cast<ptrdiff_t>(y / 2) * dst.linesize[1];
        uint8_t* outV = dst.data[2] + static_cast<ptrdiff_t>(y / 2) * dst.linesize[2];
        for (int cx = 0; cx < chromaWidth; ++cx) {
            const int x0 = 2 * cx;
            const int x1 = x0 + 1 < width ? x0 + 1 : x0;
            const uint32_t p0 = row0[x0], p1 = row0[x1], p2 = row1[x0], p3 = row1[x1];
            const int b = int(p0 & 255) + int(p1 & 255) + int(p2 & 255) + int(p3 & 255);
            const int g = int((p0 >> 8) & 255) + int((p1 >> 8) & 255) + int((p2 >> 8) & 255) + int((p3 >> 8) & 255);
            const int r =
                int((p0 >> 16) & 255) + int((p1 >> 16) & 255) + int((p2 >> 16) & 255) + int((p3 >> 16) & 255);
            // Sums of four: a further >> 2, with rounding.
            outU[cx] = static_cast<uint8_t>(128 + ((ur * r + ug * g + ub * b + (1 << 17)) >> 18));
            outV[cx] = static_cast<uint8_t>(128 + ((vr * r + vg * g + vb * b + (1 << 17)) >> 18));
        }
    }
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC pop_options
#endif

}  // namespace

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
