#include "export/frame_pipeline.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cmath>

#include "export/parallel_bands.h"
#include "export/yuv_canvas.h"
#include "platform/media/video_frame_pool.h"

// A decoded picture that several output frames may show: converted to BGRA once,
// by whichever compose thread needs it first.
struct SharedPicture {
    std::shared_ptr<VideoFramePool> pool;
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

    // The decoded picture itself when the composer can draw from it as it is (yuv420p);
    // such a picture is never converted, so every compose thread may read it.
    const VideoFrame* yuvFrame() const {
        return !decoded.isEmpty() && decoded.format() == PixelFormat::yuv420p ? &decoded : nullptr;
    }

    const VideoFrame* bgraFrame(FrameConverter& converter) {
        std::call_once(converted, [&] {
            bgra = pool->take(decoded.width(), decoded.height(), PixelFormat::bgra);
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

namespace {

constexpr auto kWaitSlice = std::chrono::milliseconds(10);

// Frame times compared with this slack: a sample stamped 1100/600 s and a frame
// time of 0.7 + 66/60 s are the same instant, whatever the last bit says.
constexpr double kTimeSlack = 1e-6;

// Gaps between keep ranges shorter than this are decoded through instead of sought over.
constexpr double kDecodeThroughLimitSeconds = 2.0;

// Full-size BGRA pictures kept for reuse, so steady state allocates no frame memory.
constexpr size_t kKeptPictures = 32;

// How much composed video the pipeline may hold ahead of the writer.
constexpr int64_t kAheadBytes = 96 << 20;

PicturePtr makePicture(DecodedVideoFrame&& decoded, const std::shared_ptr<VideoFramePool>& pool) {
    auto p = std::make_shared<SharedPicture>();
    p->pool = pool;
    p->decoded = std::move(decoded.frame);
    p->ptsSeconds = decoded.ptsSeconds;
    return p;
}

}  // namespace

FramePipeline::FramePipeline(Setup setup)
    : setup_(std::move(setup)), pool_(std::make_shared<VideoFramePool>(kKeptPictures)) {
    // Deep enough that decoding through a short cut (up to kDecodeThroughLimitSeconds
    // of source) does not leave the encoder waiting: about kAheadBytes of composed
    // frames, 16 to 32 of them (31 at 1080p, 16 at 4K).
    const int64_t frameBytes =
        std::max<int64_t>(1, static_cast<int64_t>(setup_.outputWidth) * setup_.outputHeight * 3 / 2);
    capacity_ = std::clamp<int64_t>(kAheadBytes / frameBytes, 16, 32);
}
FramePipeline::~FramePipeline() { stop(); }

Result<void, ExportError> FramePipeline::open() {
    MediaReaderOptions screenOptions;
    screenOptions.decoderThreads = setup_.decoderThreads;
    screenOptions.decodeOnHugePages = true;   // dozens of pictures are held ahead of the compose threads
    screenOptions.checkPictureHashes = true;  // a damaged picture is never exported as good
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

void FramePipeline::startDecoding() {
    decoder_ = std::thread([this] {
        pthread_setname_np(pthread_self(), "export-decode");
        decodeAll();
    });
}

void FramePipeline::startComposing(std::vector<ExportFrameComposer> composers) {
    composers_ = std::move(composers);
    // Threads of the pipeline's own, never Qt's global pool: Qt's raster engine
    // hands the main thread's large paints to that pool and waits for them, so
    // compose loops holding its threads for the whole export would freeze every
    // paint of the window on a machine with one or two CPUs.
    composeThreads_.reserve(composers_.size());
    for (size_t i = 0; i < composers_.size(); ++i) {
        composeThreads_.emplace_back([this, i] {
            pthread_setname_np(pthread_self(), "export-compose");
            composeLoop(composers_[i], i > 0);
        });
    }
}

void FramePipeline::attachWriter(MediaWriter* writer, int videoInput) {
    {
        std::lock_guard lock(mutex_);
        writer_ = writer;
        videoInput_ = videoInput;
    }
    changed_.notify_all();
}

void FramePipeline::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (decoder_.joinable()) {
        decoder_.join();
    }
    for (std::thread& thread : composeThreads_) {
        if (thread.joinable()) {
            thread.join();
        }
    }
}

std::optional<ComposedFrame> FramePipeline::next(const std::function<bool()>& cancelled) {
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

std::optional<ExportError> FramePipeline::error() {
    std::lock_guard lock(mutex_);
    return failure_;
}

void FramePipeline::failWith(ExportError error) {
    {
        std::lock_guard lock(mutex_);
        if (!failure_) {
            failure_ = std::move(error);
        }
    }
    changed_.notify_all();
}

// Hands a job to the compose threads, waiting while too many frames are ahead.
bool FramePipeline::issue(FrameJob job) {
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

// The decode thread's place in the screen recording.
struct FramePipeline::ScreenReading {
    // Fixed for the whole export.
    double sourceInterval = 0;  // one frame of the source
    double endSlack = 0;        // how far short of a frame's time the pictures may end
    // Past the video track's own end (a sound track may last longer) the last
    // picture stands in, as it always has; before it, every time needs a picture.
    double videoEnd = 0;

    PicturePtr current;                          // the picture shown now
    std::optional<DecodedVideoFrame> lookahead;  // the one after it, read ahead
    bool endOfStream = false;
    // Where the pictures read so far end: the latest one's time and one frame interval.
    double picturesEnd = 0;
    // The picture shown now is damaged, or stands in for one that was lost: the
    // export stops there rather than write it as if it were good.
    bool currentDamaged = false;
    double damagedAt = 0;
    // The reader's state as the current range's frames are planned.
    ReaderStatus status = ReaderStatus::reading;
};

// The decode thread's place in the camera recording, within one keep range.
struct FramePipeline::CameraReading {
    PicturePtr picture;
    double time = -INFINITY;  // on the screen's clock
    bool ended = true;
};

void FramePipeline::decodeAll() {
    const ExportPlan& plan = *setup_.plan;
    const int fps = setup_.fps;
    ScreenReading screen;
    const double sourceRate = screen_->videoFrameRate();
    screen.sourceInterval = sourceRate > 0 ? 1.0 / sourceRate : 1.0 / fps;
    screen.endSlack = videoEndSlack(fps, sourceRate);
    screen.videoEnd = screen_->videoDurationSeconds();
    for (size_t i = 0; i < plan.ranges.size(); ++i) {
        const ExportRangePlan& r = plan.ranges[i];
        const double s = r.range.start;
        screen.status = ReaderStatus::reading;
        if (!canDecodeThrough(screen, s) && !seekScreen(screen, s)) {
            return;
        }
        CameraReading camera = seekCamera(s);
        for (int64_t k = 0; k < r.frameCount; ++k) {
            const double src = r.sourceTime(k, fps);
            readScreenUpTo(screen, src);
            if (!checkScreenPicture(screen, src, s)) {
                return;
            }
            readCameraUpTo(camera, src, r.range.end);
            if (src >= setup_.cameraShownUntil - kTimeSlack) {
                camera.ended = true;
                camera.picture.reset();
            }
            FrameJob job;
            job.rangeIndex = static_cast<int>(i);
            job.k = k;
            job.src = src;
            job.out = r.outputTime(k, fps);
            job.screen = screen.current;
            job.camera = camera.picture;
            job.readerStatus = screen.status;
            if (!issue(std::move(job))) {
                return;
            }
        }
    }
    lostPackets_.store(screen_->lostPacketCount());
    {
        std::lock_guard lock(mutex_);
        decodeFinished_ = true;
    }
    changed_.notify_all();
}

// A short cut is decoded through rather than sought over: a seek starts again at
// the key frame before s, often seconds back. Unless a key frame comes within the
// cut: the seek then starts there, and the pictures before it, which nothing shown
// refers to, are not decoded at all.
bool FramePipeline::canDecodeThrough(const ScreenReading& screen, double s) const {
    return screen.current && screen.lookahead && !screen.endOfStream && s >= screen.current->ptsSeconds &&
           s - screen.lookahead->ptsSeconds < kDecodeThroughLimitSeconds &&
           screen_->nextVideoKeyframeAfter(screen.lookahead->ptsSeconds) > s;
}

// Seeks the screen to s: the frame at or before s stands in first. False when the
// seek failed (the pipeline has failed with it).
bool FramePipeline::seekScreen(ScreenReading& screen, double s) {
    screen.current.reset();
    screen.currentDamaged = false;
    screen.lookahead.reset();
    screen.endOfStream = false;
    if (auto sought = screen_->seekVideo(s); !sought) {
        failWith(ExportError::platform(sought.error().message));
        return false;
    }
    if (auto first = screen_->readVideoFrame()) {
        screen.currentDamaged = first->damaged;
        screen.damagedAt = s;
        screen.picturesEnd = std::max(screen.picturesEnd, first->ptsSeconds + screen.sourceInterval);
        screen.current = makePicture(std::move(*first), pool_);
        screen.lookahead = screen_->readVideoFrame();
        screen.endOfStream = !screen.lookahead;
    }
    return true;
}

// Makes the latest screen frame at or before src the current one.
void FramePipeline::readScreenUpTo(ScreenReading& screen, double src) {
    while (!screen.endOfStream && screen.lookahead && screen.lookahead->ptsSeconds <= src + kTimeSlack) {
        screen.currentDamaged = screen.lookahead->damaged;
        // A picture lost before this one left the one before standing from where it ends.
        screen.damagedAt =
            std::min(screen.lookahead->ptsSeconds, screen.current ? screen.picturesEnd : screen.lookahead->ptsSeconds);
        screen.picturesEnd = std::max(screen.picturesEnd, screen.lookahead->ptsSeconds + screen.sourceInterval);
        screen.current = makePicture(std::move(*screen.lookahead), pool_);
        screen.lookahead = screen_->readVideoFrame();
        if (!screen.lookahead) {
            screen.endOfStream = true;
        }
    }
}

// Whether the current picture may be shown at src (the frame of the range that
// starts at s); the reader's status follows its end. False when the pipeline has
// failed: the pictures end too early, or the one shown is damaged.
bool FramePipeline::checkScreenPicture(ScreenReading& screen, double src, double s) {
    if (screen.endOfStream || !screen.current) {
        // Pictures that stop well before this frame's time (a movie cut short,
        // or a reader that stopped on an error) fail the export: the rest would
        // only repeat the last good picture.
        // Read to the index's last picture, they last until the video ends: a
        // recording's last picture may stand for a while (a busy machine, a
        // still screen) before the next one, which a kill may have taken.
        const auto failure = screen_->error();
        const double shownUntil = !failure && screen_->videoReadToItsLastPacket()
                                      ? std::max(screen.picturesEnd, screen.videoEnd)
                                      : screen.picturesEnd;
        if (std::min(src, screen.videoEnd) - shownUntil > screen.endSlack) {
            lostPackets_.store(screen_->lostPacketCount());
            // A range that found no picture at all says only that they end before it.
            const double end = screen.current || screen.picturesEnd > 0 ? screen.picturesEnd : s;
            failWith(ExportError::videoEndsEarly(end, failure ? failure->message : std::string()));
            return false;
        }
        screen.status = failure ? ReaderStatus::failed : ReaderStatus::completed;
    }
    if (screen.currentDamaged) {
        const double goodAgainAt = damagedStretchEnd(screen);
        lostPackets_.store(screen_->lostPacketCount());
        failWith(ExportError::videoDamaged(screen.damagedAt, goodAgainAt));
        return false;
    }
    return true;
}

// Where the pictures are whole again after the damaged one shown now, read on
// for the export's message: the time of the first undamaged picture after it (a
// damaged picture spoils those predicted from it, up to the next key frame), or
// where the pictures end. Leaves the screen reading spent.
double FramePipeline::damagedStretchEnd(ScreenReading& screen) {
    double end = screen.picturesEnd;
    std::optional<DecodedVideoFrame> next = std::move(screen.lookahead);
    screen.endOfStream = true;
    while (next && next->damaged) {
        end = std::max(end, next->ptsSeconds + screen.sourceInterval);
        {
            std::lock_guard lock(mutex_);
            if (stopping_) break;
        }
        next = screen_->readVideoFrame();
    }
    return next && !next->damaged ? next->ptsSeconds : end;
}

// The camera positioned at the range start s, on the screen's clock. A seek that
// fails only leaves the bubble out of this range.
FramePipeline::CameraReading FramePipeline::seekCamera(double s) {
    CameraReading camera;
    camera.ended = camera_ == nullptr;
    if (camera_) {
        camera.ended = !camera_->seekVideo(s - setup_.cameraStartDelay).ok();
    }
    return camera;
}

// Makes the first camera frame at or after src, within the range ending at e, the
// camera's picture.
void FramePipeline::readCameraUpTo(CameraReading& camera, double src, double e) {
    while (!camera.ended && camera.time < src - kTimeSlack) {
        auto frame = camera_->readVideoFrame();
        const double t = frame ? frame->ptsSeconds + setup_.cameraStartDelay : INFINITY;
        if (!frame || t >= e - kTimeSlack) {
            camera.ended = true;
            break;
        }
        camera.time = t;
        camera.picture = makePicture(std::move(*frame), pool_);
    }
}

void FramePipeline::composeLoop(ExportFrameComposer& composer, bool helper) {
    // The compose threads already keep the cores busy between them and the encoder.
    const BandsInline bandsInline;
    FrameConverter converter;
    VideoFrame canvas;  // BGRA, for pictures decoded in another format than yuv420p
    const std::optional<PlacedImage> noBubble;
    MediaWriter* writer = nullptr;  // the writer's, once attachWriter() gave it
    int videoInput = 0;
    // A composer's first frame pays for its buffers and caches (first-touch page
    // faults, tables, glyphs): tens of milliseconds. Paid on a blank frame while the
    // decoder seeks, so the encoder does not wait for it. What a composer draws for
    // a time does not depend on what it drew before.
    {
        VideoFrame blank = VideoFrame::allocate(setup_.sourceWidth, setup_.sourceHeight, PixelFormat::yuv420p);
        VideoFrame target = VideoFrame::allocate(setup_.outputWidth, setup_.outputHeight, PixelFormat::yuv420p);
        if (!blank.isEmpty() && !target.isEmpty()) {
            for (int i = 0; i < 3; ++i) {
                std::memset(blank.data(i), i == 0 ? 16 : 128,
                            static_cast<size_t>(blank.stride(i)) *
                                (i == 0 ? blank.height() : (blank.height() + 1) / 2));
            }
            YuvCanvas yuv(target);
            composer.compose(yuv, blank, 0, noBubble);
        }
    }
    while (true) {
        FrameJob job;
        {
            std::unique_lock lock(mutex_);
            // A helper takes a job only while fewer than half the frames ahead are
            // composed: while the first thread alone keeps them coming, the encoder
            // has the other cores to itself.
            changed_.wait(
                lock, [&] { return stopping_ || (!jobs_.empty() && (!helper || std::ssize(done_) < capacity_ / 2)); });
            if (stopping_) {
                return;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        if (!writer) {  // once: the writer stays attached until the pipeline stops
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return stopping_ || writer_ != nullptr; });
            if (stopping_) {
                return;
            }
            writer = writer_;
            videoInput = videoInput_;
        }
        const std::optional<PlacedImage>& bubble =
            job.camera ? job.camera->cameraBubble(converter, composer) : noBubble;
        VideoFrame yuv = writer->makeVideoFrame(videoInput);
        if (yuv.isEmpty()) {
            failWith(ExportError::platform("Could not get a frame from the movie writer"));
            return;
        }
        if (const VideoFrame* decoded = job.screen->yuvFrame()) {
            // Drawn straight into the encoder's picture.
            YuvCanvas target(yuv);
            composer.compose(target, *decoded, job.out, bubble);
        } else {
            const VideoFrame* screen = job.screen->bgraFrame(converter);
            if (canvas.isEmpty()) {
                canvas = VideoFrame::allocate(setup_.outputWidth, setup_.outputHeight, PixelFormat::bgra);
            }
            if (!screen || canvas.isEmpty()) {
                failWith(ExportError::platform("Could not convert a frame of the screen recording"));
                return;
            }
            QImage target = canvas.wrapAsImage();
            // Decoded video is opaque: the layers the content hides are not drawn.
            composer.compose(target, screen->wrapAsOpaqueImage(), job.out, bubble);
            // composeInto may have replaced the image (it never should with our
            // canvas); convert whatever it holds.
            const bool converted =
                target.constBits() == canvas.data()
                    ? converter.convert(canvas, yuv)
                    : converter.convertBgra(target.constBits(), static_cast<int>(target.bytesPerLine()), target.width(),
                                            target.height(), yuv);
            if (!converted) {
                failWith(ExportError::platform("Could not convert a composed frame for the encoder"));
                return;
            }
        }
        // The pictures go back now, not when the writer takes the frame.
        job.screen.reset();
        job.camera.reset();
        ComposedFrame result;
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
