#include "platform/media/video_encoder_input.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "platform/media/hevc_size_rule.h"
#include "platform/usable_cpu_count.h"

namespace {

// libx265 3.5 leaks a few small per-row buffers of its loop filter at every
// encoder open (x265::FrameFilter::init). In sanitizer builds the leak checker
// is told to ignore what the open allocates, so our own leaks still show.
class LibraryLeakPause {
public:
#if defined(__SANITIZE_ADDRESS__)
    LibraryLeakPause() { __lsan_disable(); }
    ~LibraryLeakPause() { __lsan_enable(); }
#endif
};

// The pictures the encoder takes and makes.
void describePictures(AVCodecContext& c, const VideoInputSettings& settings) {
    c.width = settings.width;
    c.height = settings.height;
    c.pix_fmt = AV_PIX_FMT_YUV420P;
    c.time_base = AVRational{1, MediaWriter::kTimeScale};
    c.framerate = av_d2q(settings.expectedFrameRate, 100000);
    c.bit_rate = settings.averageBitRate;
    c.thread_count = 0;  // libx264 counts the CPUs it may use itself; libx265 is told in setEncoderOptions
    if (settings.keyframeIntervalSeconds > 0) {
        c.gop_size = std::max(1, int(std::lround(settings.keyframeIntervalSeconds * settings.expectedFrameRate)));
    }
    if (!settings.reorderedPictures) {
        c.max_b_frames = 0;
    }
    // The colours FrameConverter produces: BT.709, limited range (HD screen content).
    c.color_range = AVCOL_RANGE_MPEG;
    c.colorspace = AVCOL_SPC_BT709;
    c.color_primaries = AVCOL_PRI_BT709;
    c.color_trc = AVCOL_TRC_BT709;
}

// The options the encoder opens with: its preset, and its library's own settings.
void setEncoderOptions(AvDictionaryOwner& opts, const VideoInputSettings& settings) {
    // Preset: libx265 "ultrafast". Screen content at the export bit rates (10 Mbit/s
    // for 1080p and up) leaves the encoder so many bits that the slower presets'
    // extra tools change nothing a viewer sees on text and flat UI surfaces: on 4 s
    // of 1080p60 screen-like content at 10 Mbit/s, ultrafast reached PSNR 60.2 dB /
    // SSIM 0.99959 and medium 61.5 dB / 0.99966, both far past what an eye can
    // tell apart, while superfast already costs a quarter more time and medium
    // three times as much. libx264 (used by recordings that ask for it) gets
    // "veryfast": its ultrafast switches off CABAC and deblocking, which does show.
    std::string preset = settings.encoderPreset;
    if (preset.empty()) {
        preset = settings.codec == VideoCodec::hevc ? "ultrafast" : "veryfast";
    }
    av_dict_set(&opts.dict, "preset", preset.c_str(), 0);
    if (settings.codec == VideoCodec::hevc) {
        // libx265 sizes its thread pool from the machine's CPU count, not from the
        // CPUs this process may use: told here, a confined process is not oversubscribed.
        std::string params = "log-level=error:pools=" + std::to_string(usableCpuCount());
        if (settings.pictureHashes) {
            params += ":hash=3";
        }
        av_dict_set(&opts.dict, "x265-params", params.c_str(), 0);
    } else {
        // Warnings and errors only (X264_LOG_WARNING), as libx265 above: at its own
        // level libx264 prints its settings and a summary at every open and close.
        av_dict_set(&opts.dict, "x264-params", "log=1", 0);
    }
}

}  // namespace

VideoEncoderInput::VideoEncoderInput(const VideoInputSettings& settings, MediaMuxer& muxer)
    : settings_(settings), muxer_(muxer), pool_(static_cast<size_t>(std::max(1, settings.queueCapacity)) + 2) {
    settings_.queueCapacity = std::max(1, settings.queueCapacity);
    if (settings.maxQueuedSeconds > 0) {
        maxQueuedTicks_ = std::max<int64_t>(1, std::llround(settings.maxQueuedSeconds * MediaWriter::kTimeScale));
    }
}

VideoEncoderInput::~VideoEncoderInput() { stopThread(true); }

Result<std::unique_ptr<VideoEncoderInput>, MediaError> VideoEncoderInput::create(const VideoInputSettings& settings,
                                                                                 MediaMuxer& muxer) {
    // libx265 damages its memory at some small sizes, which takes the whole process
    // down sooner or later: refused here, whoever asks.
    if (settings.codec == VideoCodec::hevc && !libx265HandlesSize(settings.width, settings.height)) {
        return fail(MediaError{"HEVC cannot be encoded at " + std::to_string(settings.width) + "×" +
                               std::to_string(settings.height) +
                               ": libx265 does not encode pictures this small safely (H.264 does)"});
    }
    const char* encoderName = settings.codec == VideoCodec::hevc ? "libx265" : "libx264";
    const AVCodec* encoder = avcodec_find_encoder_by_name(encoderName);
    if (!encoder) {
        return fail(
            MediaError{std::string("Could not add a video input: encoder ") + encoderName + " is not available"});
    }
    std::unique_ptr<VideoEncoderInput> input(new VideoEncoderInput(settings, muxer));
    input->codec_.reset(avcodec_alloc_context3(encoder));
    if (!input->codec_) {
        return fail(MediaError{"Could not add a video input: out of memory"});
    }
    describePictures(*input->codec_, settings);
    if (muxer.needsGlobalHeader()) {
        input->codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    AvDictionaryOwner opts;
    setEncoderOptions(opts, settings);
    int rc = 0;
    {
        [[maybe_unused]] LibraryLeakPause pause;
        rc = avcodec_open2(input->codec_.get(), encoder, &opts.dict);
    }
    if (rc < 0) {
        return fail(MediaError{avErrorText("Could not open the video encoder", rc)});
    }
    if (auto added = input->addTrack(); !added) {
        return fail(added.error());
    }
    return input;
}

Result<void, MediaError> VideoEncoderInput::addTrack() {
    stream_ = avformat_new_stream(muxer_.context(), nullptr);
    if (!stream_) {
        return fail(MediaError{"Could not add a video track: out of memory"});
    }
    const int rc = avcodec_parameters_from_context(stream_->codecpar, codec_.get());
    if (rc < 0) {
        return fail(MediaError{avErrorText("Could not add a video track", rc)});
    }
    stream_->time_base = codec_->time_base;
    stream_->avg_frame_rate = codec_->framerate;
    if (settings_.codec == VideoCodec::hevc) {
        stream_->codecpar->codec_tag = MKTAG('h', 'v', 'c', '1');
    }
    return {};
}

void VideoEncoderInput::start() {
    thread_ = std::thread([this] {
        pthread_setname_np(pthread_self(), "media-encode");
        run();
    });
}

bool VideoEncoderInput::hasRoom(std::optional<int64_t> ticks) const {
    if (static_cast<int>(queue_.size()) >= settings_.queueCapacity) {
        return false;
    }
    if (maxQueuedTicks_ > 0 && !queue_.empty()) {
        // Without the new frame's time, a frame one expected interval after the
        // newest waiting one stands for it: a producer that waits for room may then
        // append its next frame, however far ahead of the clock it runs.
        const int64_t interval =
            std::max<int64_t>(1, std::llround(MediaWriter::kTimeScale / std::max(1.0, settings_.expectedFrameRate)));
        const int64_t newest = ticks.value_or(queue_.back().ptsTicks + interval);
        return newest - queue_.front().ptsTicks < maxQueuedTicks_ + 1;
    }
    return true;
}

bool VideoEncoderInput::isReady() const {
    std::lock_guard lock(mutex_);
    return !finished_ && hasRoom(std::nullopt);
}

bool VideoEncoderInput::isReadyFor(int64_t ticks) const {
    std::lock_guard lock(mutex_);
    return !finished_ && hasRoom(ticks);
}

void VideoEncoderInput::waitForRoom(int timeoutMs, std::optional<int64_t> ticks) const {
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, std::chrono::milliseconds(std::max(0, timeoutMs)),
                   [&] { return finished_ || stop_ || hasRoom(ticks); });
}

bool VideoEncoderInput::append(VideoFrame&& frame, int64_t ticks) {
    {
        std::lock_guard lock(mutex_);
        if (finished_ || !hasRoom(ticks)) {
            return false;
        }
        // Two frames on the same tick cannot both be stored: the later one is dropped.
        if (ticks <= lastQueuedTicks_) {
            return false;
        }
        lastQueuedTicks_ = ticks;
        queue_.push_back({std::move(frame), ticks});
    }
    wake_.notify_all();  // the encoder, and anyone waiting for readiness
    return true;
}

void VideoEncoderInput::markFinished() {
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
    }
    wake_.notify_all();
}

void VideoEncoderInput::stopThread(bool cancel) {
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
        if (cancel) {
            stop_ = true;
        }
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void VideoEncoderInput::run() {
    AvPacketPtr packet(av_packet_alloc());
    VideoFrame converted;
    FrameConverter converter;
    while (true) {
        Item item;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stop_ || !queue_.empty() || finished_; });
            if (stop_) {
                return;
            }
            if (queue_.empty()) {
                break;  // finished and drained
            }
            item = std::move(queue_.front());
            queue_.pop_front();
        }
        wake_.notify_all();  // room in the queue
        if (!packet || !muxer_.isWriting()) {
            if (!packet) {
                muxer_.failWith("Could not encode a frame: out of memory");
            }
            continue;  // keep draining so producers never block on a dead writer
        }
        AVFrame* toEncode = item.frame.avFrame();
        if (item.frame.format() != PixelFormat::yuv420p || item.frame.width() != settings_.width ||
            item.frame.height() != settings_.height) {
            if (converted.isEmpty()) {
                converted = VideoFrame::allocate(settings_.width, settings_.height, PixelFormat::yuv420p);
            }
            if (converted.isEmpty() || !converted.makeWritable() || !converter.convert(item.frame, converted)) {
                muxer_.failWith("Could not convert a video frame for the encoder");
                continue;
            }
            toEncode = converted.avFrame();
        }
        toEncode->pts = item.ptsTicks;
        if (muxer_.encode(codec_.get(), stream_, toEncode, packet.get())) {
            encodedFrames_.fetch_add(1);
        }
        pool_.give(std::move(item.frame));
    }
    if (packet && muxer_.isWriting()) {
        // libx265 (3.5) takes its first pictures' decoding times from the time of
        // the picture after its B-frame delay (two pictures at most), and from memory
        // it never set when the encode ends before that picture: a movie of one or
        // two pictures got whatever that memory held, which the muxer refused now
        // and then ("pts/dts pair unsupported") and the whole file was lost. Such
        // pictures all come out here and are never reordered (an encode's last
        // picture is never a B picture): each is decoded at its own time.
        constexpr int64_t kLongestX265BFrameDelay = 2;
        const bool fewHevcPictures =
            settings_.codec == VideoCodec::hevc && encodedFrames_.load() <= kLongestX265BFrameDelay;
        muxer_.encode(codec_.get(), stream_, nullptr, packet.get(), fewHevcPictures);
    }
}
