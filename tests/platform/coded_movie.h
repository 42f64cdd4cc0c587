// Small QuickTime movies made at test time with FFmpeg's own encoders, in a
// chosen codec, pixel format (4:4:4, 10-bit, RGB run-length, gray...) and colours
// (full range, BT.601), as movies from other programs come: each picture a colour
// field that moves with its number, so colours read wrongly or a chroma plane read
// as another's show.
#pragma once

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace media_test {

struct CodedMovie {
    const char* encoder = "libx264";  // an FFmpeg encoder's name
    AVPixelFormat pixelFormat = AV_PIX_FMT_YUV420P;
    int width = 320;
    int height = 180;
    int fps = 30;
    int frames = 30;
    // The colours YUV and gray pictures are stored in and tagged with (unspecified:
    // stored as BT.709, limited range for YUV and full for gray, and not tagged).
    AVColorRange colorRange = AVCOL_RANGE_MPEG;
    AVColorSpace colorSpace = AVCOL_SPC_BT709;
    bool isGrey = false;  // the pictures in grey (R = G = B), as a gray movie holds them
};

// Where colourFieldFrame paints light grey 0xF4 (a window's background): a block
// in the bottom left corner.
inline bool inLightGreyBlock(int width, int height, int x, int y) { return x < width / 4 && y >= height * 3 / 4; }
inline constexpr int kLightGrey = 0xF4;

// Picture k: red across, green down, blue moving with k, a white square that
// steps along and a light grey block (inLightGreyBlock); opaque BGRA. In grey, each
// pixel's BT.709 luma.
inline std::vector<uint8_t> colourFieldFrame(int width, int height, int k, bool grey = false) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    const int square = height / 4;
    const int squareX = (k * 7) % (width - square);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = pixels.data() + (static_cast<size_t>(y) * width + x) * 4;
            const bool inSquare = x >= squareX && x < squareX + square && y >= square && y < 2 * square;
            p[0] = inSquare ? 240 : uint8_t((x + y + 4 * k) % 256 < 128 ? 40 : 200);
            p[1] = inSquare ? 240 : uint8_t(30 + 190 * y / height);
            p[2] = inSquare ? 240 : uint8_t(30 + 190 * x / width);
            if (!inSquare && inLightGreyBlock(width, height, x, y)) {
                p[0] = p[1] = p[2] = kLightGrey;
            }
            if (grey) {
                p[0] = p[1] = p[2] = uint8_t(std::lround(0.0722 * p[0] + 0.7152 * p[1] + 0.2126 * p[2]));
            }
            p[3] = 255;
        }
    }
    return pixels;
}

namespace detail {

struct FormatContextOwner {
    AVFormatContext* context = nullptr;
    ~FormatContextOwner() {
        if (context) {
            if (context->pb) avio_closep(&context->pb);
            avformat_free_context(context);
        }
    }
};

inline void writeEncoded(AVCodecContext* codec, AVFrame* frame, AVFormatContext* format, AVStream* stream) {
    ASSERT_GE(avcodec_send_frame(codec, frame), 0);
    std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
    while (avcodec_receive_packet(codec, packet.get()) >= 0) {
        av_packet_rescale_ts(packet.get(), codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        ASSERT_GE(av_interleaved_write_frame(format, packet.get()), 0);
    }
}

}  // namespace detail

// Writes the colour field in the given encoder, format and colours (by default
// BT.709 limited range for YUV, what the recordings are tagged with), a key frame
// every second.
inline void writeCodedMovie(const std::filesystem::path& file, const CodedMovie& movie) {
    const AVCodec* encoder = avcodec_find_encoder_by_name(movie.encoder);
    ASSERT_NE(encoder, nullptr) << movie.encoder;
    detail::FormatContextOwner format;
    ASSERT_GE(avformat_alloc_output_context2(&format.context, nullptr, "mov", file.c_str()), 0);
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> codec(
        avcodec_alloc_context3(encoder), [](AVCodecContext* c) { avcodec_free_context(&c); });
    ASSERT_NE(codec, nullptr);
    codec->width = movie.width;
    codec->height = movie.height;
    codec->pix_fmt = movie.pixelFormat;
    codec->time_base = AVRational{1, movie.fps};
    codec->framerate = AVRational{movie.fps, 1};
    codec->gop_size = movie.fps;
    codec->color_range = movie.colorRange;
    codec->colorspace = movie.colorSpace;
    if (movie.colorSpace == AVCOL_SPC_BT709) {
        codec->color_primaries = AVCOL_PRI_BT709;
        codec->color_trc = AVCOL_TRC_BT709;
    }
    // JPEG stores each picture at a fixed quality, as cameras do.
    if (std::string(movie.encoder) == "mjpeg") {
        codec->flags |= AV_CODEC_FLAG_QSCALE;
        codec->global_quality = FF_QP2LAMBDA * 2;
    }
    codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    codec->thread_count = 2;
    // Options an encoder does not know stay in the dictionary, unused.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "preset", "veryfast", 0);
    av_dict_set(&options, "crf", "14", 0);
    av_dict_set(&options, "x265-params", "log-level=error:pools=2", 0);
    // libx265 (its 10-bit build most) leaks a few parameter strings and buffers at
    // every open: the leak checker ignores what the open allocates.
#if defined(__SANITIZE_ADDRESS__)
    __lsan_disable();
#endif
    const int opened = avcodec_open2(codec.get(), encoder, &options);
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
    av_dict_free(&options);
    ASSERT_GE(opened, 0) << movie.encoder;
    AVStream* stream = avformat_new_stream(format.context, nullptr);
    ASSERT_NE(stream, nullptr);
    stream->time_base = codec->time_base;
    ASSERT_GE(avcodec_parameters_from_context(stream->codecpar, codec.get()), 0);
    ASSERT_GE(avio_open(&format.context->pb, file.c_str(), AVIO_FLAG_WRITE), 0);
    ASSERT_GE(avformat_write_header(format.context, nullptr), 0);

    std::unique_ptr<SwsContext, void (*)(SwsContext*)> scaler(
        sws_getContext(movie.width, movie.height, AV_PIX_FMT_BGRA, movie.width, movie.height, movie.pixelFormat,
                       SWS_BILINEAR, nullptr, nullptr, nullptr),
        sws_freeContext);
    ASSERT_NE(scaler, nullptr);
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    const int* stored = movie.colorSpace == AVCOL_SPC_UNSPECIFIED ? bt709 : sws_getCoefficients(movie.colorSpace);
    const bool isGreyFormat = av_pix_fmt_desc_get(movie.pixelFormat)->nb_components <= 2;
    const bool fullRange = movie.colorRange == AVCOL_RANGE_JPEG ||
                           (movie.colorRange == AVCOL_RANGE_UNSPECIFIED && isGreyFormat) ||
                           movie.pixelFormat == AV_PIX_FMT_YUVJ420P;
    sws_setColorspaceDetails(scaler.get(), bt709, 1, stored, fullRange, 0, 1 << 16, 1 << 16);
    std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
    frame->width = movie.width;
    frame->height = movie.height;
    frame->format = movie.pixelFormat;
    ASSERT_GE(av_frame_get_buffer(frame.get(), 0), 0);
    for (int k = 0; k < movie.frames; ++k) {
        ASSERT_GE(av_frame_make_writable(frame.get()), 0);
        const std::vector<uint8_t> bgra = colourFieldFrame(movie.width, movie.height, k, movie.isGrey);
        const uint8_t* src[4] = {bgra.data(), nullptr, nullptr, nullptr};
        const int srcStride[4] = {movie.width * 4, 0, 0, 0};
        ASSERT_EQ(sws_scale(scaler.get(), src, srcStride, 0, movie.height, frame->data, frame->linesize), movie.height);
        frame->pts = k;
        frame->quality = codec->global_quality;
        detail::writeEncoded(codec.get(), frame.get(), format.context, stream);
        if (::testing::Test::HasFatalFailure()) return;
    }
    detail::writeEncoded(codec.get(), nullptr, format.context, stream);
    ASSERT_GE(av_write_trailer(format.context), 0);
}

// Peak signal-to-noise ratio of two BGRA pictures of one size over their colour
// channels, in dB; +inf when they are the same.
inline double bgraPsnr(const uint8_t* a, int strideA, const uint8_t* b, int strideB, int width, int height) {
    double sum = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width * 4; ++x) {
            if (x % 4 == 3) continue;
            const double d = double(a[ptrdiff_t(y) * strideA + x]) - double(b[ptrdiff_t(y) * strideB + x]);
            sum += d * d;
        }
    }
    const double mse = sum / (3.0 * width * height);
    return mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : INFINITY;
}

}  // namespace media_test
