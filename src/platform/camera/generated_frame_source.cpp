/*
 * Produces synthetic camera frames on a worker thread. start stores the handler and launches run,
 * which builds frames with makePacket and paces them by deadlines. stop ends the worker, and the
 * destructor calls it first. makePacket paints a YUYV picture; for Motion-JPEG it converts that to
 * 4:2:2 planes and encodes it with a new libavcodec encoder on each call.
 */
#include "platform/camera/generated_frame_source.h"

#include <algorithm>
#include <chrono>

#include "platform/host_clock.h"
#include "platform/media/av_handles.h"

GeneratedFrameSource::GeneratedFrameSource(int width, int height, CameraPixelFormat format, double framesPerSecond)
    : width_(width & ~1), height_(height), format_(format), framesPerSecond_(framesPerSecond) {}

GeneratedFrameSource::~GeneratedFrameSource() { stop(); }

Result<void, std::string> GeneratedFrameSource::start(Handler handler) {
    if (worker_.isRunning()) return fail(std::string("The camera is already running."));
    if (width_ <= 0 || height_ <= 0) return fail(std::string("The generated camera has no size."));
    handler_ = std::move(handler);
    worker_.start("camera-generate", [this] { run(); });
    return {};
}

void GeneratedFrameSource::stop() { worker_.stop(); }

Result<CameraPacket, std::string> GeneratedFrameSource::makePacket(int frameNumber) {
    CameraPacket packet;
    packet.format = format_;
    packet.width = width_;
    packet.height = height_;
    packet.presentationTime = hostTimeSeconds();
    // YUYV: Y0 U Y1 V per two pixels; U = V = 128 is grey-scale.
    std::vector<uint8_t> yuyv(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 2);
    const int band = bandWidth();
    const int barWidth = std::max(2, width_ / 16);
    const int travel = std::max(1, width_ - band - barWidth);
    // Example at width 640: band 160, bar 40 wide, travel 440. The bar starts at x 160 and returns
    // there at frame 55 (55 × 8 = 440). The max calls keep the modulus positive for tiny widths.
    const int barX = band + (frameNumber * 8) % travel;
    for (int y = 0; y < height_; ++y) {
        uint8_t* row = yuyv.data() + static_cast<size_t>(y) * static_cast<size_t>(width_) * 2;
        for (int x = 0; x < width_; ++x) {
            uint8_t luma = 16;
            if (x < band) luma = 235;
            else if (x >= barX && x < barX + barWidth) luma = 128;
            row[x * 2] = luma;
            row[x * 2 + 1] = 128;
        }
    }
    if (format_ == CameraPixelFormat::yuyv) {
        packet.bytes = std::move(yuyv);
        return packet;
    }

    // Motion-JPEG: the same picture as 4:2:2 planes, JPEG-encoded.
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (!codec) return fail(std::string("No Motion-JPEG encoder is available."));
    AvCodecContextPtr encoder(avcodec_alloc_context3(codec));
    AvFramePtr frame(av_frame_alloc());
    AvPacketPtr out(av_packet_alloc());
    if (!encoder || !frame || !out) return fail(std::string("Out of memory."));
    encoder->width = width_;
    encoder->height = height_;
    encoder->pix_fmt = AV_PIX_FMT_YUVJ422P;
    encoder->time_base = AVRational{1, 30};
    int result = avcodec_open2(encoder.get(), codec, nullptr);
    if (result < 0) return fail(avErrorText("Could not open the Motion-JPEG encoder", result));
    frame->width = width_;
    frame->height = height_;
    frame->format = AV_PIX_FMT_YUVJ422P;
    result = av_frame_get_buffer(frame.get(), 0);
    if (result < 0) return fail(avErrorText("Could not allocate a frame", result));
    for (int y = 0; y < height_; ++y) {
        const uint8_t* in = yuyv.data() + static_cast<size_t>(y) * static_cast<size_t>(width_) * 2;
        uint8_t* luma = frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0];
        uint8_t* cb = frame->data[1] + static_cast<ptrdiff_t>(y) * frame->linesize[1];
        uint8_t* cr = frame->data[2] + static_cast<ptrdiff_t>(y) * frame->linesize[2];
        for (int x = 0; x < width_; ++x) {
            // Studio-range luma to the full range JPEG uses.
            luma[x] = static_cast<uint8_t>(std::clamp((in[x * 2] - 16) * 255 / 219, 0, 255));
        }
        // 4:2:2 halves chroma horizontally, so each row gets width / 2 samples; all 128 means no
        // colour.
        for (int x = 0; x < width_ / 2; ++x) {
            cb[x] = 128;
            cr[x] = 128;
        }
    }
    frame->pts = frameNumber;
    result = avcodec_send_frame(encoder.get(), frame.get());
    // A send or receive failure, EAGAIN included, makes this frame an error.
    if (result >= 0) result = avcodec_receive_packet(encoder.get(), out.get());
    if (result < 0) return fail(avErrorText("Could not encode a Motion-JPEG frame", result));
    packet.bytes.assign(out->data, out->data + out->size);
    return packet;
}

void GeneratedFrameSource::run() {
    using Clock = WorkerThread::Clock;
    const auto interval =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / framesPerSecond_));
    auto next = Clock::now();
    for (int frameNumber = 0; !worker_.stopRequested(); ++frameNumber) {
        auto packet = makePacket(frameNumber);
        // A failed frame is skipped silently; the frame number and deadline still advance.
        if (packet) handler_(std::move(packet.value()));
        // Deadlines step from the previous one, not from now, so a slow frame does not lower the
        // average rate. At 30 fps each step is about 33.3 ms.
        next += interval;
        if (!worker_.pauseUntil(next)) return;
    }
}
