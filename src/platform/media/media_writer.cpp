#include "platform/media/media_writer.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace {

struct AvDictionaryOwner {
    AVDictionary* dict = nullptr;
    ~AvDictionaryOwner() { av_dict_free(&dict); }
};

struct AudioFifoDeleter {
    void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};
using AudioFifoPtr = std::unique_ptr<AVAudioFifo, AudioFifoDeleter>;

// The output context owns its I/O context only once startWriting opened it.
struct OutputContextDeleter {
    void operator()(AVFormatContext* f) const {
        if (f->pb && !(f->oformat->flags & AVFMT_NOFILE)) {
            avio_closep(&f->pb);
        }
        avformat_free_context(f);
    }
};
using OutputContextPtr = std::unique_ptr<AVFormatContext, OutputContextDeleter>;

// Gaps and overlaps between audio buffers shorter than this are clock jitter,
// not missing or repeated sound: the buffer is simply laid after the previous one.
constexpr double kAudioPlacementToleranceSeconds = 0.010;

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

}  // namespace

struct VideoInput {
    VideoInputSettings settings;
    AvCodecContextPtr codec;
    AVStream* stream = nullptr;

    std::thread thread;
    mutable std::mutex mutex;
    std::condition_variable wake;
    struct Item {
        VideoFrame frame;
        int64_t ptsTicks = 0;
    };
    std::deque<Item> queue;
    std::vector<VideoFrame> pool;  // frames ready for reuse
    int outstanding = 0;           // frames handed out or queued, not yet back in the pool
    bool finished = false;         // no more frames will come
    bool stop = false;             // leave at once (cancel)
    int64_t lastQueuedTicks = INT64_MIN;
    std::atomic<int64_t> encodedFrames{0};
};

struct AudioInput {
    AudioInputSettings settings;
    AvCodecContextPtr codec;
    AVStream* stream = nullptr;
    std::mutex mutex;
    SwrContextPtr resampler;
    int resamplerRate = 0;
    int resamplerChannels = 0;
    AudioSampleFormat resamplerFormat = AudioSampleFormat::float32;
    AudioFifoPtr fifo;
    AvFramePtr frame;
    std::vector<uint8_t*> planes;
    std::vector<float> scratch;    // resampled planar output, one plane after another
    int64_t samplesQueued = 0;     // samples laid on the output time line so far
    int64_t samplesEncoded = 0;    // of which sent to the encoder
    bool finished = false;
};

struct MediaWriter::Impl {
    std::filesystem::path path;
    MediaFileType type = MediaFileType::quickTimeMovie;
    MediaWriterOptions options;
    OutputContextPtr output;
    std::vector<std::unique_ptr<VideoInput>> videoInputs;
    std::vector<std::unique_ptr<AudioInput>> audioInputs;
    // Input number → (is video, index in its list).
    std::vector<std::pair<bool, int>> inputs;

    std::mutex muxMutex;  // guards the output context once writing started
    std::atomic<MediaWriterStatus> status{MediaWriterStatus::unknown};
    mutable std::mutex errorMutex;
    std::optional<MediaError> firstError;
    std::atomic<double> sessionStart{0.0};
    bool headerWritten = false;

    void failWith(const std::string& message) {
        {
            std::lock_guard lock(errorMutex);
            if (!firstError) {
                firstError = MediaError{message};
            }
        }
        MediaWriterStatus expected = MediaWriterStatus::writing;
        status.compare_exchange_strong(expected, MediaWriterStatus::failed);
        expected = MediaWriterStatus::unknown;
        status.compare_exchange_strong(expected, MediaWriterStatus::failed);
    }
    bool isWriting() const { return status.load() == MediaWriterStatus::writing; }

    // Sends one frame (or the flush signal) and writes every packet it yields.
    bool encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame, AVPacket* packet) {
        int rc = avcodec_send_frame(codec, frame);
        if (rc < 0) {
            failWith(avErrorText("Could not encode a frame", rc));
            return false;
        }
        while (true) {
            rc = avcodec_receive_packet(codec, packet);
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) {
                return true;
            }
            if (rc < 0) {
                failWith(avErrorText("Could not encode a frame", rc));
                return false;
            }
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            std::lock_guard lock(muxMutex);
            if (status.load() == MediaWriterStatus::cancelled) {
                av_packet_unref(packet);
                return false;
            }
            rc = av_interleaved_write_frame(output.get(), packet);  // takes the packet's data
            if (rc < 0) {
                failWith(avErrorText("Could not write to the movie file", rc));
                return false;
            }
        }
    }

    void runVideo(VideoInput& input);
    bool encodeAudioFrames(AudioInput& input, bool flush);
    void stopVideoThreads(bool cancel);
};

MediaWriter::MediaWriter() : impl_(std::make_unique<Impl>()) {}

MediaWriter::~MediaWriter() {
    if (impl_->status.load() == MediaWriterStatus::writing) {
        cancelWriting();
    }
    impl_->stopVideoThreads(true);
}

Result<std::unique_ptr<MediaWriter>, MediaError> MediaWriter::create(const std::filesystem::path& path,
                                                                     MediaFileType type,
                                                                     MediaWriterOptions options) {
    std::unique_ptr<MediaWriter> writer(new MediaWriter());
    Impl& impl = *writer->impl_;
    impl.path = path;
    impl.type = type;
    impl.options = options;
    AVFormatContext* context = nullptr;
    const char* muxer = type == MediaFileType::mpeg4 ? "mp4" : "mov";
    const int rc = avformat_alloc_output_context2(&context, nullptr, muxer, nullptr);
    if (rc < 0 || !context) {
        return fail(MediaError{avErrorText("Could not create the movie writer", rc)});
    }
    impl.output.reset(context);
    return writer;
}

Result<int, MediaError> MediaWriter::addVideoInput(const VideoInputSettings& settings) {
    Impl& impl = *impl_;
    if (impl.headerWritten) {
        return fail(MediaError{"Could not add a video input: writing has already started"});
    }
    if (settings.width <= 0 || settings.height <= 0 || settings.width % 2 || settings.height % 2) {
        return fail(MediaError{"Could not add a video input: the size " + std::to_string(settings.width) + "x" +
                               std::to_string(settings.height) + " is not even and positive"});
    }
    if (!(settings.expectedFrameRate > 0) || settings.averageBitRate <= 0) {
        return fail(MediaError{"Could not add a video input: frame rate and bit rate must be positive"});
    }
    const char* encoderName = settings.codec == VideoCodec::hevc ? "libx265" : "libx264";
    const AVCodec* encoder = avcodec_find_encoder_by_name(encoderName);
    if (!encoder) {
        return fail(MediaError{std::string("Could not add a video input: encoder ") + encoderName +
                               " is not available"});
    }
    auto input = std::make_unique<VideoInput>();
    input->settings = settings;
    input->settings.queueCapacity = std::max(1, settings.queueCapacity);
    input->codec.reset(avcodec_alloc_context3(encoder));
    if (!input->codec) {
        return fail(MediaError{"Could not add a video input: out of memory"});
    }
    AVCodecContext* c = input->codec.get();
    c->width = settings.width;
    c->height = settings.height;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->time_base = AVRational{1, kTimeScale};
    c->framerate = av_d2q(settings.expectedFrameRate, 100000);
    c->bit_rate = settings.averageBitRate;
    c->thread_count = 0;  // the encoder picks its own thread count
    if (settings.keyframeIntervalSeconds > 0) {
        c->gop_size = std::max(1, int(std::lround(settings.keyframeIntervalSeconds * settings.expectedFrameRate)));
    }
    // The colours FrameConverter produces: BT.709, limited range (HD screen content).
    c->color_range = AVCOL_RANGE_MPEG;
    c->colorspace = AVCOL_SPC_BT709;
    c->color_primaries = AVCOL_PRI_BT709;
    c->color_trc = AVCOL_TRC_BT709;
    if (impl.output->oformat->flags & AVFMT_GLOBALHEADER) {
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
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
    AvDictionaryOwner opts;
    av_dict_set(&opts.dict, "preset", preset.c_str(), 0);
    if (settings.codec == VideoCodec::hevc) {
        av_dict_set(&opts.dict, "x265-params", "log-level=error", 0);
    }
    int rc = 0;
    {
        [[maybe_unused]] LibraryLeakPause pause;
        rc = avcodec_open2(c, encoder, &opts.dict);
    }
    if (rc < 0) {
        return fail(MediaError{avErrorText("Could not open the video encoder", rc)});
    }
    input->stream = avformat_new_stream(impl.output.get(), nullptr);
    if (!input->stream) {
        return fail(MediaError{"Could not add a video track: out of memory"});
    }
    rc = avcodec_parameters_from_context(input->stream->codecpar, c);
    if (rc < 0) {
        return fail(MediaError{avErrorText("Could not add a video track", rc)});
    }
    input->stream->time_base = c->time_base;
    input->stream->avg_frame_rate = c->framerate;
    if (settings.codec == VideoCodec::hevc) {
        input->stream->codecpar->codec_tag = MKTAG('h', 'v', 'c', '1');
    }
    impl.videoInputs.push_back(std::move(input));
    impl.inputs.emplace_back(true, static_cast<int>(impl.videoInputs.size() - 1));
    return static_cast<int>(impl.inputs.size() - 1);
}

Result<int, MediaError> MediaWriter::addAudioInput(const AudioInputSettings& settings) {
    Impl& impl = *impl_;
    if (impl.headerWritten) {
        return fail(MediaError{"Could not add an audio input: writing has already started"});
    }
    if (settings.sampleRateHz <= 0 || settings.channelCount <= 0 || settings.channelCount > 8) {
        return fail(MediaError{"Could not add an audio input: unsupported sample rate or channel count"});
    }
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!encoder) {
        return fail(MediaError{"Could not add an audio input: no AAC encoder"});
    }
    auto input = std::make_unique<AudioInput>();
    input->settings = settings;
    input->codec.reset(avcodec_alloc_context3(encoder));
    if (!input->codec) {
        return fail(MediaError{"Could not add an audio input: out of memory"});
    }
    AVCodecContext* c = input->codec.get();
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    c->sample_rate = settings.sampleRateHz;
    av_channel_layout_default(&c->ch_layout, settings.channelCount);
    c->bit_rate = settings.bitRate;
    c->time_base = AVRational{1, settings.sampleRateHz};
    if (impl.output->oformat->flags & AVFMT_GLOBALHEADER) {
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    int rc = avcodec_open2(c, encoder, nullptr);
    if (rc < 0) {
        return fail(MediaError{avErrorText("Could not open the audio encoder", rc)});
    }
    input->stream = avformat_new_stream(impl.output.get(), nullptr);
    if (!input->stream) {
        return fail(MediaError{"Could not add an audio track: out of memory"});
    }
    rc = avcodec_parameters_from_context(input->stream->codecpar, c);
    if (rc < 0) {
        return fail(MediaError{avErrorText("Could not add an audio track", rc)});
    }
    input->stream->time_base = c->time_base;
    input->fifo.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, settings.channelCount, 4096));
    input->frame.reset(av_frame_alloc());
    if (!input->fifo || !input->frame) {
        return fail(MediaError{"Could not add an audio input: out of memory"});
    }
    AVFrame* f = input->frame.get();
    f->format = AV_SAMPLE_FMT_FLTP;
    f->sample_rate = settings.sampleRateHz;
    f->nb_samples = c->frame_size > 0 ? c->frame_size : 1024;
    rc = av_channel_layout_copy(&f->ch_layout, &c->ch_layout);
    if (rc < 0 || (rc = av_frame_get_buffer(f, 0)) < 0) {
        return fail(MediaError{avErrorText("Could not add an audio input", rc)});
    }
    impl.audioInputs.push_back(std::move(input));
    impl.inputs.emplace_back(false, static_cast<int>(impl.audioInputs.size() - 1));
    return static_cast<int>(impl.inputs.size() - 1);
}

Result<void, MediaError> MediaWriter::startWriting() {
    Impl& impl = *impl_;
    if (impl.status.load() != MediaWriterStatus::unknown) {
        return fail(MediaError{"Could not start writing: the writer has already started"});
    }
    if (impl.inputs.empty()) {
        impl.failWith("Could not start writing: the writer has no input");
        return fail(*impl.firstError);
    }
    const std::string pathText = impl.path.string();
    if (impl.options.ownerOnly) {
        // Create (or narrow) the file before libav opens it, so it never exists
        // with wider permissions.
        const int fd = ::open(pathText.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0 || ::fchmod(fd, 0600) != 0) {
            const int err = errno;
            if (fd >= 0) {
                ::close(fd);
            }
            impl.failWith(avErrorText("Could not create the movie file", AVERROR(err)));
            return fail(*impl.firstError);
        }
        ::close(fd);
    }
    // The "file:" prefix keeps a path that looks like another protocol a path.
    AvDictionaryOwner ioOptions;
    av_dict_set(&ioOptions.dict, "protocol_whitelist", "file", 0);
    const std::string url = "file:" + pathText;
    int rc = avio_open2(&impl.output->pb, url.c_str(), AVIO_FLAG_WRITE, nullptr, &ioOptions.dict);
    if (rc < 0) {
        impl.failWith(avErrorText("Could not create the movie file", rc));
        return fail(*impl.firstError);
    }
    AvDictionaryOwner muxOptions;
    if (!impl.videoInputs.empty()) {
        av_dict_set(&muxOptions.dict, "video_track_timescale", std::to_string(kTimeScale).c_str(), 0);
    }
    rc = avformat_write_header(impl.output.get(), &muxOptions.dict);
    if (rc < 0) {
        impl.failWith(avErrorText("Could not write the movie header", rc));
        return fail(*impl.firstError);
    }
    impl.headerWritten = true;
    impl.status.store(MediaWriterStatus::writing);
    for (auto& input : impl.videoInputs) {
        VideoInput* raw = input.get();
        raw->thread = std::thread([&impl, raw] {
            pthread_setname_np(pthread_self(), "media-encode");
            impl.runVideo(*raw);
        });
    }
    return {};
}

void MediaWriter::startSession(double atSourceTime) {
    impl_->sessionStart.store(atSourceTime);
}

bool MediaWriter::isReadyForMoreMediaData(int input) const {
    const Impl& impl = *impl_;
    if (input < 0 || input >= static_cast<int>(impl.inputs.size()) || !impl.isWriting()) {
        return false;
    }
    const auto [isVideo, index] = impl.inputs[input];
    if (isVideo) {
        const VideoInput& v = *impl.videoInputs[index];
        std::lock_guard lock(v.mutex);
        return !v.finished && static_cast<int>(v.queue.size()) < v.settings.queueCapacity;
    }
    AudioInput& a = *impl.audioInputs[index];
    std::lock_guard lock(a.mutex);
    return !a.finished;
}

bool MediaWriter::waitUntilReady(int input, int timeoutMs) const {
    const Impl& impl = *impl_;
    if (input >= 0 && input < static_cast<int>(impl.inputs.size()) && impl.inputs[input].first &&
        impl.isWriting()) {
        VideoInput& v = *impl.videoInputs[impl.inputs[input].second];
        std::unique_lock lock(v.mutex);
        v.wake.wait_for(lock, std::chrono::milliseconds(std::max(0, timeoutMs)), [&] {
            return v.finished || v.stop || static_cast<int>(v.queue.size()) < v.settings.queueCapacity;
        });
    }
    return isReadyForMoreMediaData(input);
}

VideoFrame MediaWriter::makeVideoFrame(int input) {
    Impl& impl = *impl_;
    if (input < 0 || input >= static_cast<int>(impl.inputs.size()) || !impl.inputs[input].first) {
        return {};
    }
    VideoInput& v = *impl.videoInputs[impl.inputs[input].second];
    VideoFrame frame;
    {
        std::lock_guard lock(v.mutex);
        for (auto it = v.pool.begin(); it != v.pool.end(); ++it) {
            if (it->format() == PixelFormat::yuv420p && it->width() == v.settings.width &&
                it->height() == v.settings.height) {
                frame = std::move(*it);
                v.pool.erase(it);
                break;
            }
        }
    }
    if (frame.isEmpty()) {
        frame = VideoFrame::allocate(v.settings.width, v.settings.height, PixelFormat::yuv420p);
    }
    if (!frame.isEmpty() && !frame.makeWritable()) {
        return {};
    }
    return frame;
}

static int64_t toTicks(double seconds) {
    return std::llround(seconds * MediaWriter::kTimeScale);
}

bool MediaWriter::appendVideoFrame(int input, VideoFrame&& frame, double ptsSeconds) {
    Impl& impl = *impl_;
    if (frame.isEmpty() || input < 0 || input >= static_cast<int>(impl.inputs.size()) ||
        !impl.inputs[input].first || !impl.isWriting() || !std::isfinite(ptsSeconds)) {
        return false;
    }
    const int64_t ticks = toTicks(ptsSeconds - impl.sessionStart.load());
    if (ticks < 0) {
        return false;  // before the session start
    }
    VideoInput& v = *impl.videoInputs[impl.inputs[input].second];
    {
        std::lock_guard lock(v.mutex);
        if (v.finished || static_cast<int>(v.queue.size()) >= v.settings.queueCapacity) {
            return false;
        }
        // Two frames on the same tick cannot both be stored: the later one is dropped.
        if (ticks <= v.lastQueuedTicks) {
            return false;
        }
        v.lastQueuedTicks = ticks;
        v.queue.push_back({std::move(frame), ticks});
    }
    v.wake.notify_all();  // the encoder, and anyone waiting for readiness
    return true;
}

bool MediaWriter::appendPixelBuffer(int input, const uint8_t* bgra, int strideBytes, int width, int height,
                                    double ptsSeconds) {
    Impl& impl = *impl_;
    if (!bgra || width <= 0 || height <= 0 || strideBytes < width * 4 || input < 0 ||
        input >= static_cast<int>(impl.inputs.size()) || !impl.inputs[input].first ||
        !isReadyForMoreMediaData(input)) {
        return false;
    }
    VideoInput& v = *impl.videoInputs[impl.inputs[input].second];
    VideoFrame frame;
    {
        std::lock_guard lock(v.mutex);
        for (auto it = v.pool.begin(); it != v.pool.end(); ++it) {
            if (it->format() == PixelFormat::bgra && it->width() == width && it->height() == height) {
                frame = std::move(*it);
                v.pool.erase(it);
                break;
            }
        }
    }
    if (frame.isEmpty()) {
        frame = VideoFrame::allocate(width, height, PixelFormat::bgra);
    }
    if (frame.isEmpty() || !frame.makeWritable()) {
        return false;
    }
    for (int y = 0; y < height; ++y) {
        std::memcpy(frame.data() + static_cast<ptrdiff_t>(y) * frame.stride(),
                    bgra + static_cast<ptrdiff_t>(y) * strideBytes, static_cast<size_t>(width) * 4);
    }
    return appendVideoFrame(input, std::move(frame), ptsSeconds);
}

void MediaWriter::Impl::runVideo(VideoInput& input) {
    AvPacketPtr packet(av_packet_alloc());
    VideoFrame converted;
    FrameConverter converter;
    while (true) {
        VideoInput::Item item;
        {
            std::unique_lock lock(input.mutex);
            input.wake.wait(lock, [&] { return input.stop || !input.queue.empty() || input.finished; });
            if (input.stop) {
                return;
            }
            if (input.queue.empty()) {
                break;  // finished and drained
            }
            item = std::move(input.queue.front());
            input.queue.pop_front();
        }
        input.wake.notify_all();  // room in the queue
        if (!packet || !isWriting()) {
            if (!packet) {
                failWith("Could not encode a frame: out of memory");
            }
            continue;  // keep draining so producers never block on a dead writer
        }
        AVFrame* toEncode = item.frame.avFrame();
        if (item.frame.format() != PixelFormat::yuv420p || item.frame.width() != input.settings.width ||
            item.frame.height() != input.settings.height) {
            if (converted.isEmpty()) {
                converted = VideoFrame::allocate(input.settings.width, input.settings.height, PixelFormat::yuv420p);
            }
            if (converted.isEmpty() || !converted.makeWritable() || !converter.convert(item.frame, converted)) {
                failWith("Could not convert a video frame for the encoder");
                continue;
            }
            toEncode = converted.avFrame();
        }
        toEncode->pts = item.ptsTicks;
        if (encode(input.codec.get(), input.stream, toEncode, packet.get())) {
            input.encodedFrames.fetch_add(1);
        }
        std::lock_guard lock(input.mutex);
        if (input.pool.size() < static_cast<size_t>(input.settings.queueCapacity) + 2) {
            input.pool.push_back(std::move(item.frame));
        }
    }
    if (packet && isWriting()) {
        encode(input.codec.get(), input.stream, nullptr, packet.get());
    }
}

void MediaWriter::Impl::stopVideoThreads(bool cancel) {
    for (auto& input : videoInputs) {
        {
            std::lock_guard lock(input->mutex);
            input->finished = true;
            if (cancel) {
                input->stop = true;
            }
        }
        input->wake.notify_all();
        if (input->thread.joinable()) {
            input->thread.join();
        }
    }
}

bool MediaWriter::Impl::encodeAudioFrames(AudioInput& input, bool flush) {
    AVCodecContext* c = input.codec.get();
    AvPacketPtr packet(av_packet_alloc());
    if (!packet) {
        failWith("Could not encode audio: out of memory");
        return false;
    }
    const int frameSize = input.frame->nb_samples;
    while (av_audio_fifo_size(input.fifo.get()) >= frameSize ||
           (flush && av_audio_fifo_size(input.fifo.get()) > 0)) {
        const int count = std::min(frameSize, av_audio_fifo_size(input.fifo.get()));
        AVFrame* f = input.frame.get();
        int rc = av_frame_make_writable(f);
        if (rc < 0) {
            failWith(avErrorText("Could not encode audio", rc));
            return false;
        }
        if (av_audio_fifo_read(input.fifo.get(), reinterpret_cast<void**>(f->data), count) != count) {
            failWith("Could not encode audio: the sample queue failed");
            return false;
        }
        f->nb_samples = count;
        f->pts = input.samplesEncoded;
        input.samplesEncoded += count;
        const bool ok = encode(c, input.stream, f, packet.get());
        f->nb_samples = frameSize;
        if (!ok) {
            return false;
        }
    }
    if (flush) {
        return encode(c, input.stream, nullptr, packet.get());
    }
    return true;
}

bool MediaWriter::appendAudioSamples(int input, const void* interleaved, int frameCount, AudioSampleFormat format,
                                     int sampleRateHz, int channelCount, double ptsSeconds) {
    Impl& impl = *impl_;
    if (!interleaved || frameCount <= 0 || sampleRateHz <= 0 || channelCount <= 0 || channelCount > 16 ||
        input < 0 || input >= static_cast<int>(impl.inputs.size()) || impl.inputs[input].first ||
        !impl.isWriting() || !std::isfinite(ptsSeconds)) {
        return false;
    }
    AudioInput& a = *impl.audioInputs[impl.inputs[input].second];
    std::lock_guard lock(a.mutex);
    if (a.finished) {
        return false;
    }
    const int outRate = a.settings.sampleRateHz;
    const int outChannels = a.settings.channelCount;
    if (!a.resampler || a.resamplerRate != sampleRateHz || a.resamplerChannels != channelCount ||
        a.resamplerFormat != format) {
        AVChannelLayout inLayout{};
        av_channel_layout_default(&inLayout, channelCount);
        SwrContext* swr = nullptr;
        int rc = swr_alloc_set_opts2(&swr, &a.codec->ch_layout, AV_SAMPLE_FMT_FLTP, outRate, &inLayout,
                                     format == AudioSampleFormat::float32 ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_S16,
                                     sampleRateHz, 0, nullptr);
        av_channel_layout_uninit(&inLayout);
        SwrContextPtr owner(swr);
        if (rc < 0 || !swr || (rc = swr_init(swr)) < 0) {
            impl.failWith(avErrorText("Could not convert audio", rc));
            return false;
        }
        a.resampler = std::move(owner);
        a.resamplerRate = sampleRateHz;
        a.resamplerChannels = channelCount;
        a.resamplerFormat = format;
    }
    // Resample into the scratch planes.
    const int capacity = swr_get_out_samples(a.resampler.get(), frameCount);
    if (capacity < 0) {
        impl.failWith(avErrorText("Could not convert audio", capacity));
        return false;
    }
    a.scratch.resize(static_cast<size_t>(capacity + 1) * outChannels);
    a.planes.resize(outChannels);
    for (int ch = 0; ch < outChannels; ++ch) {
        a.planes[ch] = reinterpret_cast<uint8_t*>(a.scratch.data() + static_cast<size_t>(ch) * (capacity + 1));
    }
    const uint8_t* in[1] = {static_cast<const uint8_t*>(interleaved)};
    const int produced = swr_convert(a.resampler.get(), a.planes.data(), capacity + 1, in, frameCount);
    if (produced < 0) {
        impl.failWith(avErrorText("Could not convert audio", produced));
        return false;
    }
    // Place the buffer on the output line after what is already there.
    const double relative = ptsSeconds - impl.sessionStart.load();
    int64_t position = std::llround(relative * outRate);
    const int64_t tolerance = std::llround(kAudioPlacementToleranceSeconds * outRate);
    int skip = 0;
    if (position > a.samplesQueued + tolerance) {
        // A gap: fill it with silence.
        const int64_t gap = position - a.samplesQueued;
        std::vector<float> silence(static_cast<size_t>(std::min<int64_t>(gap, 4096)), 0.0f);
        std::vector<void*> silentPlanes(outChannels, silence.data());
        int64_t left = gap;
        while (left > 0) {
            const int n = static_cast<int>(std::min<int64_t>(left, static_cast<int64_t>(silence.size())));
            if (av_audio_fifo_write(a.fifo.get(), silentPlanes.data(), n) != n) {
                impl.failWith("Could not queue audio: out of memory");
                return false;
            }
            left -= n;
        }
        a.samplesQueued += gap;
    } else if (position < a.samplesQueued - tolerance) {
        // Overlaps audio already written: its start is dropped, never written earlier.
        skip = static_cast<int>(std::min<int64_t>(a.samplesQueued - position, produced));
    }
    const int keep = produced - skip;
    if (keep > 0) {
        std::vector<void*> planes(outChannels);
        for (int ch = 0; ch < outChannels; ++ch) {
            planes[ch] = reinterpret_cast<float*>(a.planes[ch]) + skip;
        }
        if (av_audio_fifo_write(a.fifo.get(), planes.data(), keep) != keep) {
            impl.failWith("Could not queue audio: out of memory");
            return false;
        }
        a.samplesQueued += keep;
    }
    return impl.encodeAudioFrames(a, false);
}

void MediaWriter::markAsFinished(int input) {
    Impl& impl = *impl_;
    if (input < 0 || input >= static_cast<int>(impl.inputs.size())) {
        return;
    }
    const auto [isVideo, index] = impl.inputs[input];
    if (isVideo) {
        VideoInput& v = *impl.videoInputs[index];
        {
            std::lock_guard lock(v.mutex);
            v.finished = true;
        }
        v.wake.notify_all();
        return;
    }
    AudioInput& a = *impl.audioInputs[index];
    std::lock_guard lock(a.mutex);
    if (!a.finished) {
        a.finished = true;
        if (impl.isWriting()) {
            impl.encodeAudioFrames(a, true);
        }
    }
}

Result<void, MediaError> MediaWriter::finishWriting() {
    Impl& impl = *impl_;
    const MediaWriterStatus before = impl.status.load();
    if (before == MediaWriterStatus::unknown) {
        impl.failWith("Could not finish the movie file: writing never started");
    }
    if (before == MediaWriterStatus::cancelled) {
        return fail(MediaError{"Could not finish the movie file: writing was cancelled"});
    }
    if (before == MediaWriterStatus::completed) {
        return {};
    }
    for (int i = 0; i < static_cast<int>(impl.inputs.size()); ++i) {
        markAsFinished(i);
    }
    impl.stopVideoThreads(false);
    if (impl.isWriting()) {
        std::lock_guard lock(impl.muxMutex);
        const int rc = av_write_trailer(impl.output.get());
        if (rc < 0) {
            impl.failWith(avErrorText("Could not finish the movie file", rc));
        }
    }
    if (impl.headerWritten && impl.output->pb) {
        const int rc = avio_closep(&impl.output->pb);
        if (rc < 0) {
            impl.failWith(avErrorText("Could not close the movie file", rc));
        }
    }
    if (impl.isWriting()) {
        impl.status.store(MediaWriterStatus::completed);
        return {};
    }
    std::lock_guard lock(impl.errorMutex);
    return fail(impl.firstError.value_or(MediaError{"Could not finish the movie file"}));
}

void MediaWriter::cancelWriting() {
    Impl& impl = *impl_;
    {
        std::lock_guard lock(impl.muxMutex);
        const MediaWriterStatus current = impl.status.load();
        if (current == MediaWriterStatus::completed || current == MediaWriterStatus::cancelled) {
            return;
        }
        impl.status.store(MediaWriterStatus::cancelled);
    }
    impl.stopVideoThreads(true);
    if (impl.output && impl.output->pb) {
        // The file stays as written so far; whoever asked for it removes it.
        avio_closep(&impl.output->pb);  // a close error changes nothing after a cancel
    }
}

MediaWriterStatus MediaWriter::status() const {
    return impl_->status.load();
}

std::optional<MediaError> MediaWriter::error() const {
    std::lock_guard lock(impl_->errorMutex);
    return impl_->firstError;
}

int64_t MediaWriter::encodedVideoFrameCount(int input) const {
    const Impl& impl = *impl_;
    if (input < 0 || input >= static_cast<int>(impl.inputs.size()) || !impl.inputs[input].first) {
        return 0;
    }
    return impl.videoInputs[impl.inputs[input].second]->encodedFrames.load();
}
