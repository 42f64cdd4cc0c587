/*
 * Turns camera frames into mirrored BGRA. decodeMirrored checks the packet and passes YUYV bytes
 * straight to scaleToBgra. Motion-JPEG is first decoded with a libavcodec decoder opened on first
 * use. scaleToBgra converts through a cached swscale context into pixels_, reallocating only when
 * the size changes, then reverses each row. The returned picture points into pixels_, so the next
 * call overwrites it.
 */
#include "platform/camera/camera_frame_decoder.h"

#include <algorithm>

namespace {

// JPEG pictures come in the full-range "yuvj" formats, which swscale wants as
// the plain format plus a range (given as such, it would rebuild its cached
// context for every frame).
AVPixelFormat withoutFullRange(AVPixelFormat format, bool& fullRange) {
    fullRange = true;
    switch (format) {
    case AV_PIX_FMT_YUVJ420P: return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: return AV_PIX_FMT_YUV440P;
    default: fullRange = false; return format;
    }
}

}  // namespace

Result<void, std::string> CameraFrameDecoder::scaleToBgra(const uint8_t* const planes[], const int strides[],
                                                          AVPixelFormat format, int width, int height) {
    bool fullRange = false;
    format = withoutFullRange(format, fullRange);
    // sws_getCachedContext either returns the old context or frees it and makes a new one.
    // Releasing it first stops scalerOwner_ from freeing it a second time. reset then owns
    // whatever came back.
    SwsContext* previous = scalerOwner_.release();
    scaler_ = sws_getCachedContext(previous, width, height, format, width, height, AV_PIX_FMT_BGRA, SWS_BILINEAR,
                                   nullptr, nullptr, nullptr);
    scalerOwner_.reset(scaler_);
    if (!scaler_) return fail(std::string("Could not convert the camera's picture."));
    if (fullRange) {
        // The range arguments are 1 for full-range input and output. Brightness 0 and contrast and
        // saturation of 1 << 16 (1.0 in 16.16 fixed point) leave the picture unchanged. BT.601 is
        // used both ways.
        const int* coefficients = sws_getCoefficients(SWS_CS_ITU601);
        sws_setColorspaceDetails(scaler_, coefficients, 1, coefficients, 1, 0, 1 << 16, 1 << 16);
    }
    if (width != width_ || height != height_) {
        // Example: 640 × 480 needs 1,228,800 bytes. The buffer persists across calls of the same
        // size.
        pixels_.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
        width_ = width;
        height_ = height;
    }
    uint8_t* out[4] = {pixels_.data(), nullptr, nullptr, nullptr};
    const int outStride[4] = {width * 4, 0, 0, 0};
    if (sws_scale(scaler_, planes, strides, 0, height, out, outStride) != height) {
        return fail(std::string("Could not convert the camera's picture."));
    }
    // Mirror: reverse each row's pixels.
    for (int row = 0; row < height; ++row) {
        // A BGRA pixel is four bytes read as one uint32_t, so reversing moves whole pixels and
        // keeps their byte order.
        auto* first = reinterpret_cast<uint32_t*>(pixels_.data() + static_cast<size_t>(row) * outStride[0]);
        std::reverse(first, first + width);
    }
    return {};
}

Result<BgraPicture, std::string> CameraFrameDecoder::decodeMirrored(const CameraPacket& packet) {
    if (packet.width <= 0 || packet.height <= 0) return fail(std::string("The camera frame has no size."));
    if (packet.format == CameraPixelFormat::yuyv) {
        const size_t expected = static_cast<size_t>(packet.width) * static_cast<size_t>(packet.height) * 2;
        // YUYV takes two bytes per pixel, so 640 × 480 needs 614,400 bytes. A shorter packet is
        // refused before swscale reads past its end.
        if (packet.bytes.size() < expected) return fail(std::string("The camera frame is incomplete."));
        const uint8_t* planes[4] = {packet.bytes.data(), nullptr, nullptr, nullptr};
        const int strides[4] = {packet.width * 2, 0, 0, 0};
        auto scaled = scaleToBgra(planes, strides, AV_PIX_FMT_YUYV422, packet.width, packet.height);
        if (!scaled) return fail(scaled.error());
    } else {
        if (!jpegDecoder_) {
            const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
            if (!codec) return fail(std::string("No Motion-JPEG decoder is available."));
            jpegDecoder_.reset(avcodec_alloc_context3(codec));
            jpegPacket_.reset(av_packet_alloc());
            jpegFrame_.reset(av_frame_alloc());
            if (!jpegDecoder_ || !jpegPacket_ || !jpegFrame_) return fail(std::string("Out of memory."));
            const int opened = avcodec_open2(jpegDecoder_.get(), codec, nullptr);
            if (opened < 0) {
                // Only the decoder is dropped, so the next call tries to open it again; the packet
                // and frame allocated above stay.
                jpegDecoder_.reset();
                return fail(avErrorText("Could not open the Motion-JPEG decoder", opened));
            }
        }
        av_packet_unref(jpegPacket_.get());
        // The packet borrows the frame's bytes without copying them. Its data and size are cleared
        // right after sending, so it never refers to them later.
        jpegPacket_->data = const_cast<uint8_t*>(packet.bytes.data());
        jpegPacket_->size = static_cast<int>(packet.bytes.size());
        int result = avcodec_send_packet(jpegDecoder_.get(), jpegPacket_.get());
        jpegPacket_->data = nullptr;
        jpegPacket_->size = 0;
        if (result < 0) return fail(avErrorText("Could not decode the camera frame", result));
        av_frame_unref(jpegFrame_.get());
        // Only one receive follows each send. Any negative result, EAGAIN included, fails this
        // frame.
        result = avcodec_receive_frame(jpegDecoder_.get(), jpegFrame_.get());
        if (result < 0) return fail(avErrorText("Could not decode the camera frame", result));
        auto scaled =
            scaleToBgra(jpegFrame_->data, jpegFrame_->linesize, static_cast<AVPixelFormat>(jpegFrame_->format),
                        jpegFrame_->width, jpegFrame_->height);
        if (!scaled) return fail(scaled.error());
    }
    // bytesPerRow matches the output stride scaleToBgra used.
    return BgraPicture{pixels_.data(), width_, height_, width_ * 4};
}
