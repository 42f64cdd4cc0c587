#include "platform/media/frame_converter.h"

#include <algorithm>

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include "platform/media/bgra_to_yuv420p.h"
#include "platform/media/video_frame.h"

namespace {

// The swscale table of a stream's matrix tag; none for an untagged or unknown one.
int swsMatrixOf(AVColorSpace space) {
    switch (space) {
    case AVCOL_SPC_BT709: return SWS_CS_ITU709;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M: return SWS_CS_ITU601;
    case AVCOL_SPC_FCC: return SWS_CS_FCC;
    case AVCOL_SPC_SMPTE240M: return SWS_CS_SMPTE240M;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL: return SWS_CS_BT2020;
    default: return -1;
    }
}

// The yuvj formats (full range by their name) as the plain YUV formats they are
// laid out as; any other format as it is. swscale takes the range from the
// colours (and warns of the yuvj names).
AVPixelFormat plainYuvFormat(AVPixelFormat format) {
    switch (format) {
    case AV_PIX_FMT_YUVJ420P: return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P: return AV_PIX_FMT_YUV411P;
    default: return format;
    }
}

// RGB pictures: no matrix or range of their own.
constexpr PictureColours kRgbColours{kVideoFrameColours.swsMatrix, true};

}  // namespace

PictureColours pictureColoursOf(const AVFrame& frame) {
    const auto format = static_cast<AVPixelFormat>(frame.format);
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
    if (!descriptor || (descriptor->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL))) {
        return kRgbColours;
    }
    // Gray (with or without alpha) has no chroma: no matrix to tell.
    const bool isGray = descriptor->nb_components <= 2;
    PictureColours colours = kVideoFrameColours;
    if (const int matrix = swsMatrixOf(frame.colorspace); matrix >= 0 && !isGray) {
        colours.swsMatrix = matrix;
    }
    if (plainYuvFormat(format) != format || frame.color_range == AVCOL_RANGE_JPEG) {
        colours.isFullRange = true;
    } else if (frame.color_range == AVCOL_RANGE_UNSPECIFIED) {
        colours.isFullRange = isGray;
    }
    return colours;
}

bool FrameConverter::run(const uint8_t* const srcData[], const int srcStride[], int srcW, int srcH,
                         AVPixelFormat srcFormat, PictureColours srcColours, AVFrame& dst) {
    if (!dst.data[0] || srcW <= 0 || srcH <= 0) {
        return false;
    }
    const auto dstFormat = static_cast<AVPixelFormat>(dst.format);
    srcFormat = plainYuvFormat(srcFormat);
    if (srcFormat == AV_PIX_FMT_BGRA && dstFormat == AV_PIX_FMT_YUV420P && srcW == dst.width && srcH == dst.height) {
        bgraToYuv420p(srcData[0], srcStride[0], srcW, srcH, dst);
        return true;
    }
    if (dstFormat == AV_PIX_FMT_YUV420P && srcColours.swsMatrix != kVideoFrameColours.swsMatrix) {
        // From YUV to YUV of another matrix, swscale's own way tints a light grey
        // (0xF4 came back as 240, 243, 241): through BGRA at the output's size
        // instead, then the hot BGRA conversion (about 1 ms more a 1080p picture).
        if (!matrixScratch_ || matrixScratch_->width != dst.width || matrixScratch_->height != dst.height) {
            matrixScratch_.reset(av_frame_alloc());
            if (!matrixScratch_) {
                return false;
            }
            matrixScratch_->width = dst.width;
            matrixScratch_->height = dst.height;
            matrixScratch_->format = AV_PIX_FMT_BGRA;
            if (av_frame_get_buffer(matrixScratch_.get(), 64) < 0) {
                matrixScratch_.reset();
                return false;
            }
        }
        AVFrame& bgra = *matrixScratch_;
        return run(srcData, srcStride, srcW, srcH, srcFormat, srcColours, bgra) &&
               run(bgra.data, bgra.linesize, bgra.width, bgra.height, AV_PIX_FMT_BGRA, kRgbColours, dst);
    }
    SwsContext* context = contextFor({srcW, srcH, int(srcFormat), srcColours.swsMatrix, int(srcColours.isFullRange),
                                      dst.width, dst.height, int(dstFormat)});
    if (!context) {
        return false;
    }
    const int lines = sws_scale(context, srcData, srcStride, 0, srcH, dst.data, dst.linesize);
    return lines == dst.height;
}

SwsContext* FrameConverter::contextFor(const Key& key) {
    for (size_t i = 0; i < contexts_.size(); ++i) {
        if (contexts_[i].key == key) {
            std::rotate(contexts_.begin(), contexts_.begin() + long(i), contexts_.begin() + long(i) + 1);
            return contexts_.front().context.get();
        }
    }
    const auto [srcW, srcH, srcFormat, srcMatrix, srcFullRange, dstW, dstH, dstFormat] = key;
    // Ours are BT.709, limited range (the writer tags them so); RGB is full range.
    const int dstFullRange = dstFormat == AV_PIX_FMT_BGRA ? 1 : 0;
    SwsContextPtr context(sws_alloc_context());
    if (!context) {
        return nullptr;
    }
    // The ranges go in before the set-up: it picks its way from them (a plain copy
    // between pictures of one format and range would leave a range unconverted).
    // Bilinear both for scaling and for the chroma of a same-size conversion.
    SwsContext* c = context.get();
    if (av_opt_set_int(c, "srcw", srcW, 0) < 0 || av_opt_set_int(c, "srch", srcH, 0) < 0 ||
        av_opt_set_int(c, "src_format", srcFormat, 0) < 0 || av_opt_set_int(c, "src_range", srcFullRange, 0) < 0 ||
        av_opt_set_int(c, "dstw", dstW, 0) < 0 || av_opt_set_int(c, "dsth", dstH, 0) < 0 ||
        av_opt_set_int(c, "dst_format", dstFormat, 0) < 0 || av_opt_set_int(c, "dst_range", dstFullRange, 0) < 0 ||
        av_opt_set_int(c, "sws_flags", SWS_BILINEAR, 0) < 0 || sws_init_context(c, nullptr, nullptr) < 0) {
        return nullptr;
    }
    if (sws_setColorspaceDetails(c, sws_getCoefficients(srcMatrix), srcFullRange,
                                 sws_getCoefficients(kVideoFrameColours.swsMatrix), dstFullRange, 0, 1 << 16,
                                 1 << 16) < 0) {
        return nullptr;
    }
    if (contexts_.size() == kMaxContexts) {
        contexts_.pop_back();
    }
    contexts_.insert(contexts_.begin(), Cached{key, std::move(context)});
    return contexts_.front().context.get();
}

bool FrameConverter::convert(const VideoFrame& src, VideoFrame& dst) {
    if (src.isEmpty() || dst.isEmpty()) {
        return false;
    }
    const AVFrame& f = *src.avFrame();
    const PictureColours colours = src.format() == PixelFormat::bgra ? kRgbColours : kVideoFrameColours;
    return run(f.data, f.linesize, f.width, f.height, static_cast<AVPixelFormat>(f.format), colours, *dst.avFrame());
}

bool FrameConverter::convertBgra(const uint8_t* bgra, int strideBytes, int width, int height, VideoFrame& dst) {
    if (!bgra || dst.isEmpty()) {
        return false;
    }
    const uint8_t* data[4] = {bgra, nullptr, nullptr, nullptr};
    const int strides[4] = {strideBytes, 0, 0, 0};
    return run(data, strides, width, height, AV_PIX_FMT_BGRA, kRgbColours, *dst.avFrame());
}

bool FrameConverter::convertAv(const AVFrame& src, VideoFrame& dst) {
    if (dst.isEmpty()) {
        return false;
    }
    return run(src.data, src.linesize, src.width, src.height, static_cast<AVPixelFormat>(src.format),
               pictureColoursOf(src), *dst.avFrame());
}
