#include "platform/media/video_frame.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>

extern "C" {
#include <libavutil/imgutils.h>
}

namespace {

constexpr size_t kHugePage = size_t(2) << 20;

void freeAligned(void*, uint8_t* data) { std::free(data); }

}  // namespace

AVBufferRef* allocateHugePageBuffer(size_t size) {
    const size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
    void* data = nullptr;
    if (posix_memalign(&data, kHugePage, rounded) != 0) {
        return nullptr;
    }
#ifdef MADV_HUGEPAGE
    madvise(data, rounded, MADV_HUGEPAGE);  // advice only: without it the pages are small
#endif
    AVBufferRef* buffer =
        av_buffer_create(static_cast<uint8_t*>(data), static_cast<size_t>(rounded), freeAligned, nullptr, 0);
    if (!buffer) {
        std::free(data);
    }
    return buffer;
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
    // 64-byte rows suit both QImage (4-byte aligned) and swscale's SIMD paths. Rows
    // laid out as av_frame_get_buffer lays them: the least padding of the width that
    // makes the first plane's rows whole multiples of kAlign bytes.
    constexpr int kAlign = 64;
    const AVPixelFormat avFormat = toAvPixelFormat(format);
    int linesizes[4] = {};
    for (int padTo = 1; padTo <= kAlign; padTo *= 2) {
        if (av_image_fill_linesizes(linesizes, avFormat, FFALIGN(width, padTo)) < 0) {
            return result;
        }
        if (!(linesizes[0] & (kAlign - 1))) {
            break;
        }
    }
    for (int& l : linesizes) l = FFALIGN(l, kAlign);
    // Also as FFmpeg does: planes sized for a height padded to 32 rows, and kAlign
    // bytes between the planes and after the last, for SIMD code that reads past an end.
    const int paddedHeight = FFALIGN(height, 32);
    const ptrdiff_t strides[4] = {linesizes[0], linesizes[1], linesizes[2], linesizes[3]};
    size_t planes[4] = {};
    if (av_image_fill_plane_sizes(planes, avFormat, paddedHeight, strides) < 0) {
        return result;
    }
    const size_t total = planes[0] + planes[1] + planes[2] + planes[3] + 4 * kAlign;
    if (total < kHugePageBuffersFrom) {
        if (av_frame_get_buffer(frame.get(), kAlign) < 0) {
            return result;
        }
    } else {
        frame->buf[0] = allocateHugePageBuffer(total);
        if (!frame->buf[0] ||
            av_image_fill_pointers(frame->data, avFormat, paddedHeight, frame->buf[0]->data, linesizes) < 0) {
            return result;
        }
        for (int i = 1; i < 4; ++i) {
            if (frame->data[i]) frame->data[i] += i * kAlign;
        }
        std::copy(std::begin(linesizes), std::end(linesizes), frame->linesize);
        frame->extended_data = frame->data;
    }
    result.frame_ = std::move(frame);
    return result;
}

bool VideoFrame::canAdopt(const AVFrame& frame) {
    // Only a frame in one of our formats and colours: format() then tells every
    // frame's truly, no caller reads a 4:4:4, 10-bit or packed RGB picture as
    // yuv420p, and none a full-range or BT.601 picture as ours.
    return frame.format == AV_PIX_FMT_BGRA ||
           (frame.format == AV_PIX_FMT_YUV420P && pictureColoursOf(frame) == kVideoFrameColours);
}

VideoFrame VideoFrame::adopt(AvFramePtr frame) {
    VideoFrame result;
    if (frame && canAdopt(*frame)) {
        result.frame_ = std::move(frame);
    }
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
    return QImage(static_cast<const uchar*>(frame_->data[0]), frame_->width, frame_->height, frame_->linesize[0],
                  QImage::Format_ARGB32_Premultiplied);
}

QImage VideoFrame::wrapAsOpaqueImage() const {
    if (isEmpty() || frame_->format != AV_PIX_FMT_BGRA) {
        return {};
    }
    return QImage(static_cast<const uchar*>(frame_->data[0]), frame_->width, frame_->height, frame_->linesize[0],
                  QImage::Format_RGB32);
}

bool VideoFrame::makeWritable() { return frame_ && av_frame_make_writable(frame_.get()) >= 0; }
