#include "platform/media/decoder_buffer_pool.h"

#include <cstring>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include "platform/media/video_frame.h"

namespace {

// Row and plane alignment: the widest SIMD libavcodec uses (AVX-512) reads whole
// 64-byte lines.
constexpr int kAlign = 64;
// Bytes after each plane that SIMD code and motion compensation may read past its
// end (libavcodec's default allows 16 + its stride alignment).
constexpr size_t kPlanePadding = 16 + kAlign;

// Zeroed once, as libavcodec's own are: a damaged stream shows black, not old memory.
AVBufferRef* allocate(void*, size_t size) {
    AVBufferRef* buffer = allocateHugePageBuffer(size);
    if (buffer) {
        std::memset(buffer->data, 0, buffer->size);
    }
    return buffer;
}

}  // namespace

DecoderBufferPool::~DecoderBufferPool() { av_buffer_pool_uninit(&pool_); }

void DecoderBufferPool::install(AVCodecContext* codec) {
    if (codec->codec_type != AVMEDIA_TYPE_VIDEO) return;
    codec->opaque = this;
    codec->get_buffer2 = &DecoderBufferPool::getBuffer;
}

int DecoderBufferPool::getBuffer(AVCodecContext* codec, AVFrame* frame, int flags) {
    auto* self = static_cast<DecoderBufferPool*>(codec->opaque);
    if (self && self->fill(codec, frame)) return 0;
    return avcodec_default_get_buffer2(codec, frame, flags);
}

bool DecoderBufferPool::fill(AVCodecContext* codec, AVFrame* frame) {
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
    if (!desc || (desc->flags & (AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM)) ||
        !(codec->codec->capabilities & AV_CODEC_CAP_DR1) || frame->width <= 0 || frame->height <= 0 ||
        codec->hw_frames_ctx) {
        return false;
    }
    std::lock_guard lock(mutex_);
    if (!pool_ || width_ != frame->width || height_ != frame->height || format_ != frame->format) {
        // The layout libavcodec's default gives: dimensions padded as the codec
        // needs, rows of whole kAlign-byte multiples.
        const auto format = static_cast<AVPixelFormat>(frame->format);
        int w = frame->width;
        int h = frame->height;
        int strideAlign[AV_NUM_DATA_POINTERS] = {};
        avcodec_align_dimensions2(codec, &w, &h, strideAlign);
        int linesize[4] = {};
        for (int padTo = 1;; padTo *= 2) {
            if (padTo > 4096 || av_image_fill_linesizes(linesize, format, FFALIGN(w, padTo)) < 0) return false;
            bool aligned = true;
            for (int i = 0; i < 4; ++i) aligned = aligned && linesize[i] % kAlign == 0;
            if (aligned) break;
        }
        size_t planes[4] = {};
        const ptrdiff_t strides[4] = {linesize[0], linesize[1], linesize[2], linesize[3]};
        if (av_image_fill_plane_sizes(planes, format, h, strides) < 0) return false;
        size_t offset = 0;
        for (int i = 0; i < 4; ++i) {
            offset_[i] = offset;
            linesize_[i] = linesize[i];
            if (planes[i]) offset += FFALIGN(planes[i] + kPlanePadding, size_t(kAlign));
        }
        if (offset < kHugePageBuffersFrom) return false;  // smaller ones take the decoder's own
        av_buffer_pool_uninit(&pool_);                    // its buffers still out are freed as they come back
        pool_ = av_buffer_pool_init2(offset, nullptr, allocate, nullptr);
        if (!pool_) return false;
        width_ = frame->width;
        height_ = frame->height;
        format_ = frame->format;
        size_ = offset;
    }
    AVBufferRef* buffer = av_buffer_pool_get(pool_);
    if (!buffer) return false;
    frame->buf[0] = buffer;
    for (int i = 0; i < 4; ++i) {
        frame->linesize[i] = linesize_[i];
        frame->data[i] = linesize_[i] ? buffer->data + offset_[i] : nullptr;
    }
    frame->extended_data = frame->data;
    return true;
}
