#include "export/video_export_service.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include <QThreadPool>

#include "export/background_renderer.h"
#include "export/camera_bubble_compositor.h"
#include "export/cursor_renderer.h"
#include "export/export_frame_composer.h"
#include "export/export_timeline.h"
#include "export/parallel_bands.h"
#include "platform/media/media_reader.h"
#include "platform/media/media_writer.h"

namespace fs = std::filesystem;

namespace {

constexpr auto kWaitSlice = std::chrono::milliseconds(10);

// Frame times compared with this slack: a sample stamped 1100/600 s and a frame
// time of 0.7 + 66/60 s are the same instant, whatever the last bit says.
constexpr double kTimeSlack = 1e-6;

// Gaps between keep ranges shorter than this are decoded through instead of sought over.
constexpr double kDecodeThroughLimitSeconds = 2.0;

// How much composed video the pipeline may hold ahead of the writer.
constexpr int64_t kAheadBytes = 96 << 20;

// Full-size BGRA frames for reuse, so steady state allocates no frame memory.
class BgraFramePool {
public:
    VideoFrame take(int width, int height) {
        {
            std::lock_guard lock(mutex_);
            for (auto it = free_.begin(); it != free_.end(); ++it) {
                if (it->width() == width && it->height() == height) {
                    VideoFrame frame = std::move(*it);
                    free_.erase(it);
                    return frame;
                }
            }
        }
        return VideoFrame::allocate(width, height, PixelFormat::bgra);
    }
    void give(VideoFrame frame) {
        if (frame.isEmpty()) {
            return;
        }
        std::lock_guard lock(mutex_);
        if (free_.size() < 32) {
            free_.push_back(std::move(frame));
        }
    }

private:
    std::mutex mutex_;
    std::vector<VideoFrame> free_;
};

// A decoded picture that several output frames may show: converted to BGRA once,
// by whichever compose thread needs it first.
struct SharedPicture {
    std::shared_ptr<BgraFramePool> pool;
    VideoFrame decoded;
    double ptsSeconds = 0;
    std::once_flag converted;
    VideoFrame bgra;
    bool ok = false;
    std::once_flag bubbleMade;
    std::optional<PlacedImage> bubble;

    ~SharedPicture() {
        if (pool) {
            pool->give(std::move(bgra));
        }
    }

    const VideoFrame* bgraFrame(FrameConverter& converter) {
        std::call_once(converted, [&] {
            bgra = pool->take(decoded.width(), decoded.height());
            ok = !bgra.isEmpty() && converter.convert(decoded, bgra);
            decoded = VideoFrame();  // the decoder's buffer goes back at once
        });
        return ok ? &bgra : nullptr;
    }

    // The camera bubble of this (camera) picture, made once by the first compose thread
    // that shows it: a camera picture usually shows in several output frames.
    const std::optional<PlacedImage>& cameraBubble(FrameConverter& converter, const ExportFrameComposer& composer) {
        std::call_once(bubbleMade, [&] {
            if (const VideoFrame* frame = bgraFrame(converter)) {
                bubble = composer.cameraBubble(frame->wrapAsImage());
            }
        });
        return bubble;
    }
};
using PicturePtr = std::shared_ptr<SharedPicture>;

PicturePtr makePicture(DecodedVideoFrame&& decoded, const std::shared_ptr<BgraFramePool>& pool) {
    auto p = std::make_shared<SharedPicture>();
    p->pool = pool;
    p->decoded = std::move(decoded.frame);
    p->ptsSeconds = decoded.ptsSeconds;
    return p;
}

// One output frame as the decode thread planned it.
struct FrameJob {
    int64_t sequence = 0;  // order of consumption
    int rangeIndex = 0;
    int64_t k = 0;         // frame index within the range
    double src = 0;
    double out = 0;
    PicturePtr screen;     // none: the frame is skipped
    PicturePtr camera;
    int readerStatus = 1;  // 1 reading, 2 completed, 3 failed
};

struct ComposedFrame {
    FrameJob job;
    VideoFrame yuv;  // empty when skipped or when composition failed
};

// Status numbers of the log lines.
int writerStatusNumber(const MediaWriter* writer) {
    return writer ? static_cast<int>(writer->status()) : 0;
}

fs::path temporaryPathBeside(const fs::path& destination) {
    std::random_device random;
    std::uniform_int_distribution<unsigned> digit(0, 15);
    std::string suffix;
    for (int i = 0; i < 8; ++i) {
        suffix += "0123456789abcdef"[digit(random)];
    }
    fs::path folder = destination.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    return folder / ("." + destination.filename().string() + ".export-" + suffix);
}

// The threads that decode and compose ahead of the writer.
class FramePipeline {
public:
    struct Setup {
        fs::path videoPath;
        fs::path cameraPath;  // empty: no camera
        double cameraStartDelay = 0;
        const ExportPlan* plan = nullptr;
        int fps = 60;
        int sourceWidth = 0;
        int sourceHeight = 0;
        int outputWidth = 0;
        int outputHeight = 0;
        int decoderThreads = 2;
    };

    explicit FramePipeline(Setup setup) : setup_(std::move(setup)) {
        // Deep enough that decoding through a short cut (up to kDecodeThroughLimitSeconds
        // of source) does not leave the encoder waiting: about kAheadBytes of composed
        // frames, 16 to 32 of them (31 at 1080p, 16 at 4K).
        const int64_t frameBytes =
            std::max<int64_t>(1, static_cast<int64_t>(setup_.outputWidth) * setup_.outputHeight * 3 / 2);
        capacity_ = std::clamp<int64_t>(kAheadBytes / frameBytes, 16, 32);
    }
    ~FramePipeline() { stop(); }

    // Opens the readers; their failure is the export's.
    Result<void, ExportError> open() {
        MediaReaderOptions screenOptions;
        screenOptions.decoderThreads = setup_.decoderThreads;
        auto screen = MediaReader::open(setup_.videoPath, screenOptions);
        if (!screen) {
            return fail(ExportError::platform(screen.error().message));
        }
        screen_ = std::move(*screen);
        if (!setup_.cameraPath.empty()) {
            MediaReaderOptions cameraOptions;
            cameraOptions.decoderThreads = 1;  // a small picture, at most once per output frame
            auto camera = MediaReader::open(setup_.cameraPath, cameraOptions);
            // A camera file that cannot be read only leaves the bubble out.
            if (camera && (*camera)->hasVideo()) {
                camera_ = std::move(*camera);
            }
        }
        return {};
    }

    // The decoder starts first: its first frame after the seek is the longest wait.
    void startDecoding() {
        decoder_ = std::thread([this] {
            pthread_setname_np(pthread_self(), "export-decode");
            decodeAll();
        });
    }

    // The compose threads, one per composer. They compose as soon as frames come but
    // take the writer's frames only once attachWriter() has given it.
    void startComposing(std::vector<ExportFrameComposer> composers) {
        composers_ = std::move(composers);
        // A blank frame for each compose thread to draw first, while the decoder seeks.
        warmUpFrame_ = QImage(setup_.sourceWidth, setup_.sourceHeight, kOpaqueFrameFormat);
        warmUpFrame_.fill(Qt::black);
        // The compose loops run on threads of Qt's global pool, reserved for them so
        // they start whatever else the pool is doing. Qt's raster engine and image
        // scaling hand large work from any other thread to that pool in pieces and
        // wait for them; from a thread of the pool they do it themselves. The compose
        // threads already keep the cores busy between them and the encoder, so the
        // hand-over would only add CPU (and wake-ups) taken from the encoder.
        QThreadPool* pool = QThreadPool::globalInstance();
        for (size_t i = 0; i < composers_.size(); ++i) {
            {
                std::lock_guard lock(mutex_);
                ++runningComposers_;
            }
            pool->reserveThread();
            pool->startOnReservedThread([this, i] {
                char previousName[16] = {};
                pthread_getname_np(pthread_self(), previousName, sizeof previousName);
                pthread_setname_np(pthread_self(), "export-compose");
                composeLoop(composers_[i]);
                pthread_setname_np(pthread_self(), previousName);
                // Notified under the lock: stop() may destroy the pipeline as soon as
                // it sees the count fall.
                std::lock_guard lock(mutex_);
                --runningComposers_;
                changed_.notify_all();
            });
        }
    }

    void attachWriter(MediaWriter* writer, int videoInput) {
        {
            std::lock_guard lock(mutex_);
            writer_ = writer;
            videoInput_ = videoInput;
        }
        changed_.notify_all();
    }

    void stop() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        if (decoder_.joinable()) {
            decoder_.join();
        }
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return runningComposers_ == 0; });
    }

    // The next frame in order. Waits in 10 ms slices and gives up (none) as soon
    // as `cancelled` says so, or when the pipeline failed (see error()).
    std::optional<ComposedFrame> next(const std::function<bool()>& cancelled) {
        std::unique_lock lock(mutex_);
        while (true) {
            auto it = done_.find(nextToConsume_);
            if (it != done_.end()) {
                ComposedFrame frame = std::move(it->second);
                done_.erase(it);
                ++nextToConsume_;
                lock.unlock();
                changed_.notify_all();
                return frame;
            }
            if (failure_ || (decodeFinished_ && nextToConsume_ >= issued_)) {
                return std::nullopt;
            }
            if (cancelled()) {
                return std::nullopt;
            }
            changed_.wait_for(lock, kWaitSlice);
        }
    }

    std::optional<ExportError> error() {
        std::lock_guard lock(mutex_);
        return failure_;
    }

private:
    void failWith(ExportError error) {
        {
            std::lock_guard lock(mutex_);
            if (!failure_) {
                failure_ = std::move(error);
            }
        }
        changed_.notify_all();
    }

    // Hands a job to the compose threads, waiting while too many frames are ahead.
    bool issue(FrameJob job) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stopping_ || issued_ - nextToConsume_ < capacity_; });
        if (stopping_) {
            return false;
        }
        job.sequence = issued_++;
        if (!job.screen) {
            done_.emplace(job.sequence, ComposedFrame{std::move(job), {}});
        } else {
            jobs_.push_back(std::move(job));
        }
        lock.unlock();
        changed_.notify_all();
        return true;
    }

    void decodeAll() {
        const ExportPlan& plan = *setup_.plan;
        const int fps = setup_.fps;
        PicturePtr current;
        std::optional<DecodedVideoFrame> lookahead;
        bool endOfStream = false;
        for (size_t i = 0; i < plan.ranges.size(); ++i) {
            const ExportRangePlan& r = plan.ranges[i];
            const double s = r.range.start;
            const double e = r.range.end;
            int readerStatus = 1;
            // A short cut is decoded through rather than sought over: a seek starts
            // again at the key frame before s, often seconds back.
            const bool decodeThrough = current && lookahead && !endOfStream && s >= current->ptsSeconds &&
                                       s - lookahead->ptsSeconds < kDecodeThroughLimitSeconds;
            if (!decodeThrough) {
                // Screen: the frame at or before the range start stands in first.
                current.reset();
                lookahead.reset();
                endOfStream = false;
                if (auto sought = screen_->seekVideo(s); !sought) {
                    failWith(ExportError::platform(sought.error().message));
                    return;
                }
                if (auto first = screen_->readVideoFrame()) {
                    current = makePicture(std::move(*first), pool_);
                    lookahead = screen_->readVideoFrame();
                    endOfStream = !lookahead;
                }
            }
            // Camera: positioned at the range start on the screen's clock.
            PicturePtr cameraPicture;
            double cameraTime = -INFINITY;
            bool cameraEnded = camera_ == nullptr;
            if (camera_) {
                cameraEnded = !camera_->seekVideo(s - setup_.cameraStartDelay).ok();
            }
            for (int64_t k = 0; k < r.frameCount; ++k) {
                const double src = r.sourceTime(k, fps);
                // The latest screen frame at or before src.
                while (!endOfStream && lookahead && lookahead->ptsSeconds <= src + kTimeSlack) {
                    current = makePicture(std::move(*lookahead), pool_);
                    lookahead = screen_->readVideoFrame();
                    if (!lookahead) {
                        endOfStream = true;
                    }
                }
                if (endOfStream) {
                    readerStatus = screen_->error() ? 3 : 2;
                }
                // The first camera frame at or after src, within the range.
                while (!cameraEnded && cameraTime < src - kTimeSlack) {
                    auto frame = camera_->readVideoFrame();
                    const double t = frame ? frame->ptsSeconds + setup_.cameraStartDelay : INFINITY;
                    if (!frame || t >= e - kTimeSlack) {
                        cameraEnded = true;
                        break;
                    }
                    cameraTime = t;
                    cameraPicture = makePicture(std::move(*frame), pool_);
                }
                FrameJob job;
                job.rangeIndex = static_cast<int>(i);
                job.k = k;
                job.src = src;
                job.out = r.outputTime(k, fps);
                job.screen = current;
                job.camera = cameraPicture;
                job.readerStatus = readerStatus;
                if (!issue(std::move(job))) {
                    return;
                }
            }
        }
        {
            std::lock_guard lock(mutex_);
            decodeFinished_ = true;
        }
        changed_.notify_all();
    }

    void composeLoop(ExportFrameComposer& composer) {
        // The compose threads already keep the cores busy between them and the encoder.
        const BandsInline bandsInline;
        FrameConverter converter;
        VideoFrame canvas = VideoFrame::allocate(setup_.outputWidth, setup_.outputHeight, PixelFormat::bgra);
        const std::optional<PlacedImage> noBubble;
        MediaWriter* writer = nullptr;  // the writer's, once attachWriter() gave it
        int videoInput = 0;
        // A composer's first frame pays for its buffers and caches (first-touch page
        // faults, tables, glyphs): tens of milliseconds. Paid on a blank frame while the
        // decoder seeks, so the encoder does not wait for it. What a composer draws for
        // a time does not depend on what it drew before.
        if (!canvas.isEmpty() && !warmUpFrame_.isNull()) {
            QImage target = canvas.wrapAsImage();
            composer.compose(target, warmUpFrame_, 0, QImage());
        }
        while (true) {
            FrameJob job;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
                if (stopping_) {
                    return;
                }
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            ComposedFrame result;
            const VideoFrame* screen = job.screen->bgraFrame(converter);
            const std::optional<PlacedImage>& bubble =
                job.camera ? job.camera->cameraBubble(converter, composer) : noBubble;
            if (!screen || canvas.isEmpty()) {
                failWith(ExportError::platform("Could not convert a frame of the screen recording"));
                return;
            }
            QImage target = canvas.wrapAsImage();
            // Decoded video is opaque: the layers the content hides are not drawn.
            composer.compose(target, screen->wrapAsOpaqueImage(), job.out, bubble);
            if (!writer) {  // once: the writer stays attached until the pipeline stops
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return stopping_ || writer_ != nullptr; });
                if (stopping_) {
                    return;
                }
                writer = writer_;
                videoInput = videoInput_;
            }
            VideoFrame yuv = writer->makeVideoFrame(videoInput);
            if (yuv.isEmpty()) {
                failWith(ExportError::platform("Could not get a frame from the movie writer"));
                return;
            }
            // composeInto may have replaced the image (it never should with our
            // canvas); convert whatever it holds.
            const bool converted =
                target.constBits() == canvas.data()
                    ? converter.convert(canvas, yuv)
                    : converter.convertBgra(target.constBits(), static_cast<int>(target.bytesPerLine()),
                                            target.width(), target.height(), yuv);
            if (!converted) {
                failWith(ExportError::platform("Could not convert a composed frame for the encoder"));
                return;
            }
            // The pictures go back now, not when the writer takes the frame.
            job.screen.reset();
            job.camera.reset();
            result.job = std::move(job);
            result.yuv = std::move(yuv);
            {
                std::lock_guard lock(mutex_);
                const int64_t sequence = result.job.sequence;
                done_.emplace(sequence, std::move(result));
            }
            changed_.notify_all();
        }
    }

    Setup setup_;
    std::shared_ptr<BgraFramePool> pool_ = std::make_shared<BgraFramePool>();
    std::vector<ExportFrameComposer> composers_;
    std::unique_ptr<MediaReader> screen_;
    std::unique_ptr<MediaReader> camera_;
    QImage warmUpFrame_;
    std::thread decoder_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<FrameJob> jobs_;
    std::map<int64_t, ComposedFrame> done_;
    MediaWriter* writer_ = nullptr;  // none until attachWriter()
    int videoInput_ = 0;
    int64_t issued_ = 0;
    int64_t nextToConsume_ = 0;
    int64_t capacity_ = 16;
    int runningComposers_ = 0;
    bool decodeFinished_ = false;
    bool stopping_ = false;
    std::optional<ExportError> failure_;
};

// The source audio, read once front to back and laid onto the output clock.
class AudioCarry {
public:
    AudioCarry(std::unique_ptr<MediaReader> reader, MediaWriter& writer, int input, const ExportPlan& plan, int fps)
        : reader_(std::move(reader)), writer_(writer), input_(input), plan_(plan), fps_(fps) {}

    bool exhausted() const { return exhausted_; }

    // Reads and places buffers until one reaches `untilSource` (a source time),
    // `maxBuffers` were read (0: no limit), or the audio is used up.
    void pump(std::optional<double> untilSource, int maxBuffers) {
        int count = 0;
        while (!exhausted_) {
            auto buffer = reader_->readAudio();
            if (!buffer) {
                exhausted_ = true;  // the end, or a read failure: no more audio either way
                return;
            }
            place(*buffer);
            ++count;
            if (maxBuffers > 0 && count >= maxBuffers) {
                return;
            }
            if (untilSource && buffer->ptsSeconds >= *untilSource) {
                return;
            }
        }
    }

private:
    // Cuts the buffer to each keep range it touches and lays each piece at its
    // range's place on the output clock.
    void place(const DecodedAudio& buffer) {
        const double rate = buffer.sampleRateHz;
        const double t0 = buffer.ptsSeconds;
        const double t1 = t0 + buffer.durationSeconds();
        if (plan_.ranges.empty() || t0 >= plan_.ranges.back().range.end) {
            exhausted_ = true;  // past the last kept second: nothing more to read
            return;
        }
        for (const ExportRangePlan& r : plan_.ranges) {
            const double from = std::max(t0, r.range.start);
            const double to = std::min(t1, r.range.end);
            if (!(from < to)) {
                continue;
            }
            const int64_t a = std::clamp<int64_t>(std::llround((from - t0) * rate), 0, buffer.frameCount);
            const int64_t b = std::clamp<int64_t>(std::llround((to - t0) * rate), 0, buffer.frameCount);
            if (b <= a) {
                continue;
            }
            // The range's audio starts with its first frame.
            const double outputStart = framePresentationTime(r.firstFrame, fps_) + (from - r.range.start);
            writer_.appendAudioSamples(input_, buffer.samples.data() + a * buffer.channelCount,
                                       static_cast<int>(b - a), AudioSampleFormat::float32, buffer.sampleRateHz,
                                       buffer.channelCount, outputStart);
        }
    }

    std::unique_ptr<MediaReader> reader_;
    MediaWriter& writer_;
    int input_;
    const ExportPlan& plan_;
    int fps_;
    bool exhausted_ = false;
};

std::string keepRangesText(const ExportPlan& plan) {
    std::string text = "[";
    for (size_t i = 0; i < plan.ranges.size(); ++i) {
        if (i) {
            text += ", ";
        }
        text += "\"" + logNumber(plan.ranges[i].range.start) + "-" + logNumber(plan.ranges[i].range.end) + "\"";
    }
    return text + "]";
}

}  // namespace

VideoExportService::VideoExportService() : debugLog_(ExportDebugLog::defaultPath()) {}
VideoExportService::VideoExportService(fs::path logPath) : debugLog_(std::move(logPath)) {}

Result<void, ExportError> VideoExportService::exportProject(EditProject project, const fs::path& outputURL,
                                                            const std::function<void(double)>& progress,
                                                            const Options& options) {
    // --- the source ---
    const fs::path videoPath = project.recordingPath / "video.mov";
    auto probe = MediaReader::open(videoPath);
    if (!probe) {
        return fail(ExportError::platform(probe.error().message));
    }
    if (!(*probe)->hasVideo()) {
        return fail(ExportError::noVideoTrack());
    }
    const double duration = (*probe)->durationSeconds();
    const int W = (*probe)->videoWidth();
    const int H = (*probe)->videoHeight();
    const bool hasAudio = (*probe)->hasAudio();
    probe->reset();

    // --- checks before anything is written ---
    const int64_t fps64 = project.outputSettings.fps;
    if (fps64 < 1 || fps64 > OutputSettings::kMaxFps) {
        return fail(ExportError{ExportError::Code::invalidFrameRate, std::to_string(fps64)});
    }
    const int fps = static_cast<int>(fps64);
    const double outWd = project.outputSettings.outputWidth(W, H);
    const double outHd = project.outputSettings.resolution.height;
    const bool sizeOk = std::isfinite(outWd) && std::isfinite(outHd) && outWd >= 2 && outHd >= 2 &&
                        outWd <= OutputSettings::kMaxDimension && outHd <= OutputSettings::kMaxDimension;
    const int outW = sizeOk ? static_cast<int>(outWd) : 0;
    const int outH = sizeOk ? static_cast<int>(outHd) : 0;
    if (!sizeOk || outW % 2 || outH % 2) {
        return fail(ExportError{ExportError::Code::invalidOutputSize,
                                logNumber(outWd) + " x " + logNumber(outHd)});
    }

    // --- the time line ---
    const ExportPlan plan = makeExportPlan(project.trimState, duration, fps);
    if (plan.ranges.empty()) {
        return fail(ExportError::noVideoTrack());
    }
    std::vector<ZoomKeyframe> keyframes = project.keyframes;
    std::vector<CursorEvent> events = project.cursorEvents;
    if (plan.trimmed) {
        keyframes = remapKeyframes(keyframes, project.trimState, duration);
        events = remapEvents(events, project.trimState, duration);
    }
    const double videoHeight = project.videoHeight > 0 ? project.videoHeight : H;
    std::vector<QImage> cursorImages;
    cursorImages.reserve(project.cursorImages.size());
    for (const auto& image : project.cursorImages) {
        cursorImages.push_back(image ? *image : QImage());
    }
    const fs::path cameraPath = project.recordingPath / "camera.mov";
    std::error_code existsError;
    const bool useCamera = project.cameraSettings.enabled && fs::exists(cameraPath, existsError);

    // --- decoding and composing start while the writer opens ---
    FramePipeline::Setup pipelineSetup;
    pipelineSetup.videoPath = videoPath;
    pipelineSetup.cameraPath = useCamera ? cameraPath : fs::path();
    pipelineSetup.cameraStartDelay = project.cameraStartDelay;
    pipelineSetup.plan = &plan;
    pipelineSetup.fps = fps;
    pipelineSetup.sourceWidth = W;
    pipelineSetup.sourceHeight = H;
    pipelineSetup.outputWidth = outW;
    pipelineSetup.outputHeight = outH;
    pipelineSetup.decoderThreads = options.decoderThreads;
    FramePipeline pipeline(pipelineSetup);
    if (auto opened = pipeline.open(); !opened) {
        return opened;
    }
    pipeline.startDecoding();

    // One composer per compose thread: the renderers keep per-frame state and caches.
    int threads = options.composeThreads;
    if (threads <= 0) {
        // A quarter of the cores: a thread composes and converts a 1080p frame in under
        // 10 ms, so two keep ahead of the encoder on eight cores, and more of them only
        // take cores from the encoder when it could use them all.
        threads = std::clamp(static_cast<int>(std::thread::hardware_concurrency()) / 4, 2, 4);
    }
    const Size outputSize{double(outW), double(outH)};
    std::vector<ExportFrameComposer> composers;
    composers.reserve(threads);
    for (int i = 0; i < threads; ++i) {
        ExportCompositionSetup setup{keyframes, double(W), double(H), outputSize,
                                     project.cursorSettings.checkedKeystrokeDisplayDuration()};
        std::optional<CameraOverlayRenderer> camera;
        if (useCamera) {
            camera.emplace(project.cameraSettings, outputSize);
        }
        composers.emplace_back(std::move(setup), BackgroundRenderer(project.appearanceSettings, outputSize),
                               CursorRenderer(events, videoHeight, project.cursorSettings, cursorImages,
                                              project.cursorImageInfos),
                               std::move(camera));
    }
    pipeline.startComposing(std::move(composers));

    // --- the writer, on a temporary file beside the destination ---
    const fs::path temporary = temporaryPathBeside(outputURL);
    struct TemporaryFile {
        fs::path path;
        bool keep = false;
        ~TemporaryFile() {
            if (!keep) {
                std::error_code ignored;
                fs::remove(path, ignored);
            }
        }
    } temporaryFile{temporary};
    {
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0) {
            temporaryFile.keep = true;  // not ours: nothing to remove
            return fail(ExportError::platform(std::string("Could not create the export file: ") +
                                              std::strerror(errno)));
        }
        ::close(fd);
    }
    auto created = MediaWriter::create(temporary, MediaFileType::mpeg4);
    if (!created) {
        return fail(ExportError::platform(created.error().message));
    }
    MediaWriter& writer = **created;
    // Whatever way this returns, the compose threads are stopped before the writer goes.
    struct StopPipelineFirst {
        FramePipeline& pipeline;
        ~StopPipelineFirst() { pipeline.stop(); }
    } stopPipelineFirst{pipeline};
    VideoInputSettings videoSettings;
    videoSettings.codec = VideoCodec::hevc;
    videoSettings.width = outW;
    videoSettings.height = outH;
    videoSettings.averageBitRate = exportBitRate(outW, outH);
    videoSettings.expectedFrameRate = fps;
    videoSettings.encoderPreset = options.encoderPreset;
    videoSettings.queueCapacity = 4;
    auto videoInput = writer.addVideoInput(videoSettings);
    if (!videoInput) {
        return fail(ExportError::platform(videoInput.error().message));
    }
    std::optional<int> audioInput;
    std::unique_ptr<MediaReader> audioReader;
    if (hasAudio) {
        auto input = writer.addAudioInput(AudioInputSettings{44100, 1, 128'000});
        if (!input) {
            return fail(ExportError::platform(input.error().message));
        }
        audioInput = *input;
    }
    if (auto started = writer.startWriting(); !started) {
        return fail(ExportError::platform(started.error().message));
    }
    writer.startSession(0);
    if (audioInput) {
        auto reader = MediaReader::open(videoPath);
        if (!reader) {
            writer.cancelWriting();
            return fail(ExportError::platform(reader.error().message));
        }
        audioReader = std::move(*reader);
    }

    pipeline.attachWriter(&writer, *videoInput);
    std::optional<AudioCarry> audio;
    if (audioInput) {
        audio.emplace(std::move(audioReader), writer, *audioInput, plan, fps);
    }

    debugLog_.truncate();
    log("Export start: " + std::to_string(plan.ranges.size()) + " ranges, totalFrames=" +
        std::to_string(plan.totalFrames) + ", outputDuration=" + logNumber(plan.outputDuration));
    log("Keep ranges: " + keepRangesText(plan));

    const auto cancelWith = [&](ExportError error) -> Result<void, ExportError> {
        pipeline.stop();
        writer.cancelWriting();
        return fail(std::move(error));
    };
    const auto cancelled = [&] { return isCancelled_.load(); };

    int64_t globalFrameIndex = 0;
    bool audioMarkedFinished = false;
    const double total = double(std::max<int64_t>(1, plan.totalFrames));
    for (int64_t expected = 0; expected < plan.totalFrames; ++expected) {
        std::optional<ComposedFrame> frame = pipeline.next(cancelled);
        if (!frame) {
            if (cancelled()) {
                return cancelWith(ExportError::cancelled());
            }
            return cancelWith(pipeline.error().value_or(ExportError::platform("Could not compose the export")));
        }
        const FrameJob& job = frame->job;
        const ExportRangePlan& r = plan.ranges[job.rangeIndex];
        if (job.k == 0) {
            if (cancelled()) {
                return cancelWith(ExportError::cancelled());
            }
            log("Range " + std::to_string(job.rangeIndex) + ": " + logNumber(r.range.start) + "-" +
                logNumber(r.range.end) + ", duration=" + logNumber(r.length()) +
                ", outputOffset=" + logNumber(r.outputOffset));
        }
        if (cancelled()) {
            return cancelWith(ExportError::cancelled());
        }
        if (job.k % 120 == 0) {
            log("  frame " + std::to_string(job.k) + "/" + std::to_string(r.frameCount) + " src=" +
                logFixed2(job.src) + " out=" + logFixed2(job.out) + " writerOK=" +
                std::to_string(writerStatusNumber(&writer)) + " readerOK=" + std::to_string(job.readerStatus));
        }
        if (!frame->yuv.isEmpty()) {
            // Writer wait: feed audio while the encoder is busy, never hang.
            int pass = 0;
            while (!writer.isReadyForMoreMediaData(*videoInput)) {
                ++pass;
                if (pass % 100 == 0) {
                    log("  WAITING for writer (count=" + std::to_string(pass) + ") frame=" + std::to_string(job.k) +
                        " writerStatus=" + std::to_string(writerStatusNumber(&writer)) +
                        " audioExhausted=" + (audio && audio->exhausted() ? "true" : "false"));
                }
                if (cancelled()) {
                    return cancelWith(ExportError::cancelled());
                }
                if (writer.status() != MediaWriterStatus::writing) {
                    break;  // a failed writer takes nothing more; reported below
                }
                if (audio && !audio->exhausted()) {
                    audio->pump(std::nullopt, 1);
                } else if (audio && !audioMarkedFinished) {
                    writer.markAsFinished(*audioInput);
                    audioMarkedFinished = true;
                    log("  Audio marked finished (exhausted during writer wait)");
                } else {
                    // Wakes as soon as the encoder takes a frame, at the latest after 10 ms.
                    writer.waitUntilReady(*videoInput, int(kWaitSlice.count()));
                }
            }
            if (writer.status() != MediaWriterStatus::writing) {
                return cancelWith(ExportError::platform(
                    writer.error().value_or(MediaError{"The movie writer stopped"}).message));
            }
            const double pts = framePresentationTime(r.firstFrame + job.k, fps);
            if (!writer.appendVideoFrame(*videoInput, std::move(frame->yuv), pts)) {
                return cancelWith(ExportError::platform(
                    writer.error().value_or(MediaError{"The movie writer refused a frame"}).message));
            }
            if (audio && !audio->exhausted()) {
                audio->pump(job.src, 0);
            }
            ++globalFrameIndex;
            if (progress) {
                progress(std::min(1.0, double(globalFrameIndex) / total));
            }
        }
        if (job.k == r.frameCount - 1) {
            log("Range " + std::to_string(job.rangeIndex) + " COMPLETE. globalFrameIndex=" +
                std::to_string(globalFrameIndex));
        }
    }
    pipeline.stop();
    if (auto failure = pipeline.error()) {
        return cancelWith(*failure);
    }
    if (cancelled()) {
        return cancelWith(ExportError::cancelled());
    }

    // --- finishing ---
    log(std::string("All ranges done, draining remaining audio. globalAudioExhausted=") +
        (audio && audio->exhausted() ? "true" : "false"));
    if (audio) {
        // Reads to the end of the kept audio; appends never block, so this ends.
        while (!audio->exhausted()) {
            if (cancelled()) {
                return cancelWith(ExportError::cancelled());
            }
            audio->pump(std::nullopt, 64);
        }
    }
    writer.markAsFinished(*videoInput);
    if (audioInput && !audioMarkedFinished) {
        writer.markAsFinished(*audioInput);
    }
    log("All ranges done, finishing writer...");
    auto finished = writer.finishWriting();
    log("Export DONE. writerStatus=" + std::to_string(writerStatusNumber(&writer)));
    if (!finished) {
        return fail(ExportError::platform(finished.error().message));
    }
    std::error_code renameError;
    fs::rename(temporary, outputURL, renameError);
    if (renameError) {
        return fail(ExportError::platform("Could not move the export into place: " + renameError.message()));
    }
    temporaryFile.keep = true;
    return {};
}
