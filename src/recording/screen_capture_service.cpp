#include "recording/screen_capture_service.h"

#include <time.h>

#include <algorithm>
#include <cmath>
#include <system_error>
#include <vector>

#include "platform/host_clock.h"
#include "recording/recording_log.h"

ScreenContentFilter ScreenContentFilter::forDisplay(const XMonitor& monitor, std::string displayName) {
    ScreenContentFilter filter;
    filter.kind = Kind::display;
    filter.displayName = std::move(displayName);
    filter.x = monitor.x;
    filter.y = monitor.y;
    return filter;
}

ScreenContentFilter ScreenContentFilter::forWindow(const XWindowInfo& window, std::string displayName) {
    ScreenContentFilter filter;
    filter.kind = Kind::window;
    filter.displayName = std::move(displayName);
    filter.windowID = window.windowID;
    return filter;
}

ScreenCaptureService::ScreenCaptureService() = default;

ScreenCaptureService::~ScreenCaptureService() {
    if (assetWriter_) (void)stopCapture();  // nobody is left to hear a failure
    if (captureQueue_) captureQueue_->sync([] {});
}

namespace {

AudioInputSettings passThroughSettings(const std::optional<AudioBufferFormat>& hint) {
    AudioInputSettings settings;
    settings.sampleRateHz = hint && hint->sampleRateHz > 0 ? hint->sampleRateHz : 48000;
    settings.channelCount = hint && hint->channelCount > 0 ? std::min(hint->channelCount, 2) : 2;
    settings.bitRate = 64'000 * settings.channelCount;
    return settings;
}

void sleepUntilHostTime(double seconds) {
    timespec until{};
    until.tv_sec = static_cast<time_t>(seconds);
    until.tv_nsec = static_cast<long>((seconds - static_cast<double>(until.tv_sec)) * 1e9);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

}  // namespace

namespace {

// Grab buffers: one being filled, one being converted, two to ride out a capture
// queue that falls behind for a moment while the encoder is busy. A fifth holds
// the newest picture for the end of the video (latestImage_).
constexpr int kGrabBuffers = 5;

Result<std::unique_ptr<XScreenGrabber>, std::string> openGrabber(const ScreenContentFilter& filter, int width,
                                                                 int height) {
    auto grabber = filter.kind == ScreenContentFilter::Kind::display
                       ? XScreenGrabber::forArea(filter.displayName, filter.x, filter.y, width, height, kGrabBuffers)
                       : XScreenGrabber::forWindow(filter.displayName, filter.windowID, width, height, kGrabBuffers);
    if (!grabber) return fail("Could not capture the screen: " + grabber.error());
    return grabber;
}

// The screen file, writing, with its video input and the microphone track the
// settings ask for.
struct OpenedWriter {
    std::shared_ptr<MediaWriter> writer;
    int videoInput = -1;
    std::shared_ptr<AudioWriterInput> audioInput;
};

Result<OpenedWriter, std::string> openWriter(const std::filesystem::path& outputPath,
                                             const CaptureWriterSettings& writerSettings,
                                             const AudioTrackSettings& audioSettings,
                                             const std::optional<AudioBufferFormat>& audioFormatHint) {
    auto created = MediaWriter::create(outputPath, writerSettings.fileType, writerSettings.writerOptions);
    if (!created) return fail(created.error().message);
    OpenedWriter opened;
    opened.writer = std::move(created.value());

    auto videoInput = opened.writer->addVideoInput(writerSettings.video);
    if (!videoInput) return fail(videoInput.error().message);
    opened.videoInput = videoInput.value();

    if (audioSettings.kind != AudioTrackSettings::Kind::none) {
        const AudioInputSettings settings = audioSettings.kind == AudioTrackSettings::Kind::outputSettings
                                                ? audioSettings.settings
                                                : passThroughSettings(audioFormatHint);
        auto added = opened.writer->addAudioInput(settings);
        if (!added) return fail(added.error().message);
        opened.audioInput = std::make_shared<AudioWriterInput>(opened.writer, added.value(), settings);
    }

    auto started = opened.writer->startWriting();
    if (!started) {
        opened.writer->cancelWriting();
        std::error_code ignored;
        std::filesystem::remove(outputPath, ignored);
        return fail(started.error().message);
    }
    return opened;
}

}  // namespace

Result<void, std::string> ScreenCaptureService::startCapture(const ScreenContentFilter& filter, int width, int height,
                                                             const std::filesystem::path& outputPath,
                                                             bool preserveAlpha,
                                                             const AudioTrackSettings& audioSettings,
                                                             const std::optional<AudioBufferFormat>& audioFormatHint) {
    // libx265 in this FFmpeg cannot encode an alpha channel: a window capture is
    // written opaque, like a display capture.
    (void)preserveAlpha;
    if (assetWriter_ || isCapturing_) return fail(std::string("The screen capture has already started."));
    if (width < 2 || height < 2) return fail(std::string("The capture area is too small to record."));

    auto grabber = openGrabber(filter, width, height);
    if (!grabber) return fail(grabber.error());
    const double fps = std::clamp(frameRate, 1.0, kFrameRate);
    const CaptureEncoding chosen = encoding ? *encoding : codecChoice->choose(width & ~1, height & ~1, fps);
    const CaptureWriterSettings writerSettings = captureWriterSettings(width, height, fps, chosen);
    auto opened = openWriter(outputPath, writerSettings, audioSettings, audioFormatHint);
    if (!opened) return fail(opened.error());

    grabber_ = std::move(grabber.value());
    captureOrigin_->store({grabber_->originX(), grabber_->originY()});
    assetWriter_ = std::move(opened->writer);
    videoInput_ = opened->videoInput;
    // The writer's own: a size where HEVC is not safe is written in H.264 whatever was asked.
    encodingInUse_ = CaptureEncoding{writerSettings.video.codec, writerSettings.video.encoderPreset};
    videoWidth_ = writerSettings.video.width;
    videoHeight_ = writerSettings.video.height;
    outputPath_ = outputPath;
    {
        std::lock_guard lock(audioInputMutex_);
        audioWriterInput_ = std::move(opened->audioInput);
    }
    resetRecordingState();
    warmUpConverter();
    captureQueue_ = std::make_unique<SerialQueue>("com.zumi.capture");
    isCapturing_ = true;
    pacer_ = std::jthread([this](std::stop_token stop) { runPacer(stop); });
    return {};
}

void ScreenCaptureService::resetRecordingState() {
    // A new recording starts clean: nothing of an earlier one on this service (its
    // session start, its failure, its audio) carries over.
    sessionStarted_.store(false);
    hasSessionStartTime_.store(false);
    {
        std::lock_guard lock(failureMutex_);
        writerFailure_.reset();
    }
    hadAudio_ = false;
    framesOffered_ = 0;
    framesWritten_ = 0;
    framesDropped_ = 0;
    framesDroppedBeforeQueue_ = 0;
    earlyDropsNoted_ = false;
    lastFrameTime_.reset();
    latestImage_.reset();
    stopTime_.store(-1);
    recordedDuration_.store(-1);
}

void ScreenCaptureService::warmUpConverter() {
    // The converter's first use builds its scaler and touches fresh memory; done
    // before the first frame, that no longer holds up the first frames.
    const std::vector<uint8_t> black(static_cast<size_t>(videoWidth_) * 4 * static_cast<size_t>(videoHeight_), 0);
    VideoFrame warmUp = VideoFrame::allocate(videoWidth_, videoHeight_, PixelFormat::yuv420p);
    if (!warmUp.isEmpty()) converter_.convertBgra(black.data(), videoWidth_ * 4, videoWidth_, videoHeight_, warmUp);
}

Result<void, std::string> ScreenCaptureService::startWindowCapture(
    const XWindowInfo& window, const std::filesystem::path& outputPath, const AudioTrackSettings& audioSettings,
    const std::optional<AudioBufferFormat>& audioFormatHint, std::string displayName) {
    return startCapture(ScreenContentFilter::forWindow(window, std::move(displayName)), window.width, window.height,
                        outputPath, true, audioSettings, audioFormatHint);
}

void ScreenCaptureService::runPacer(std::stop_token stop) {
    const double interval = 1.0 / std::clamp(frameRate, 1.0, kFrameRate);
    double next = hostTimeSeconds();
    while (!stop.stop_requested()) {
        // The frame's time is its slot on the 60 Hz grid, so consecutive frames
        // are never closer than the frame interval.
        ScreenSample sample;
        sample.presentationTime = next;
        auto grabbed = grabber_->grab();
        if (grabbed) sample.image = std::move(grabbed.value());
        // Read with the grab: a recorded window that moved is followed by the input too.
        captureOrigin_->store({grabber_->originX(), grabber_->originY()});
        // A window that is gone or hidden still delivers a sample, without an
        // image; with every grab buffer still in use the frame is lost here.
        framesOffered_.fetch_add(1);
        if (grabber_->lastGrabFoundNoFreeImage()) {
            framesDropped_.fetch_add(1);
            framesDroppedBeforeQueue_.fetch_add(1);
        } else {
            captureQueue_->async([this, sample = std::move(sample)] { handleScreenSample(sample); });
        }
        next += interval;
        const double now = hostTimeSeconds();
        if (now > next + interval) next += std::floor((now - next) / interval) * interval;  // skip missed slots
        sleepUntilHostTime(next);
    }
}

void ScreenCaptureService::handleScreenSample(const ScreenSample& sample) {
    if (!isCapturing_.load()) return;
    const double pts = sample.presentationTime;
    if (const double stop = stopTime_.load(); stop >= 0 && pts >= stop) return;  // grabbed after Stop
    if (!sessionStarted_.load(std::memory_order_relaxed)) {
        assetWriter_->startSession(pts);
        sessionStartPts_ = pts;
        sessionStartTime_.store(hostTimeSeconds(), std::memory_order_relaxed);
        hasSessionStartTime_.store(true, std::memory_order_relaxed);
        sessionStarted_.store(true, std::memory_order_release);
        if (std::shared_ptr<AudioWriterInput> audio = audioWriterInput()) audio->beginAt(pts);
        if (onSessionStarted) {
            auto callback = std::move(onSessionStarted);
            onSessionStarted = nullptr;
            callback();
        }
    }
    if (sample.image && writeFault) {
        if (std::optional<std::string> fault = writeFault(framesWritten_.load())) return failDuringCapture(*fault);
    }
    if (sample.image) {
        latestImage_ = sample.image;
        const CapturedImage& image = *sample.image;
        // Converted to the encoder's format here, straight from the grab buffer, so
        // the conversion runs beside the encoder rather than before it.
        bool appended = false;
        if (assetWriter_->isReadyForMoreMediaData(videoInput_)) {
            VideoFrame frame = assetWriter_->makeVideoFrame(videoInput_);
            appended = !frame.isEmpty() &&
                       converter_.convertBgra(image.data, image.bytesPerRow, videoWidth_, videoHeight_, frame) &&
                       assetWriter_->appendVideoFrame(videoInput_, std::move(frame), pts);
        }
        (appended ? framesWritten_ : framesDropped_).fetch_add(1);
        if (appended) {
            lastFrameTime_ = pts;
            if (onFrameAppended) onFrameAppended(image, pts - sessionStartPts_);
        }
    }
    noteEarlyDrops(pts);
    if (assetWriter_->status() == MediaWriterStatus::failed) {
        const auto error = assetWriter_->error();
        failDuringCapture(error ? error->message : std::string("The screen recording could not be written."));
    }
}

void ScreenCaptureService::noteEarlyDrops(double pts) {
    if (earlyDropsNoted_ || encodingInUse_.codec != VideoCodec::hevc) return;
    if (pts - sessionStartPts_ > kEarlySeconds) return;
    // Frames the pacer lost (every grab buffer still waiting here) count too:
    // this queue falls behind when the encoder leaves it no CPU.
    if (framesDropped_.load() < kEarlyDrops) return;
    earlyDropsNoted_ = true;
    codecChoice->noteHevcFellBehind();
    qCWarning(lcRecording) << "HEVC dropped frames in the recording's first seconds; later recordings use H.264";
}

void ScreenCaptureService::failDuringCapture(const std::string& message) {
    if (!isCapturing_.exchange(false)) return;
    {
        std::lock_guard lock(failureMutex_);
        writerFailure_ = message;
    }
    pacer_.request_stop();  // joined by the stop
    if (onWriterFailed) {
        auto callback = std::move(onWriterFailed);
        onWriterFailed = nullptr;
        callback(message);
    }
}

void ScreenCaptureService::stopPacer() {
    if (pacer_.joinable()) {
        pacer_.request_stop();
        pacer_.join();
    }
    // Samples still queued are handled (or ignored once isCapturing is false).
    if (captureQueue_) captureQueue_->sync([] {});
}

void ScreenCaptureService::holdLastPictureUntil(double endTime) {
    // The video's last frame lasts one frame interval: the newest picture, placed
    // one interval before the end, makes the video end there. The pacer's frames
    // come at most that often, so nothing it showed is skipped. Where the last
    // written frame is already that close to the end, the video ends less than a
    // frame before Stop and frames stay at least 0.9 of an interval apart.
    const double interval = 1.0 / std::clamp(frameRate, 1.0, kFrameRate);
    const double at = endTime - interval;
    if (!latestImage_ || !lastFrameTime_ || at < *lastFrameTime_ + 0.9 * interval) return;
    // Generous: the encoder's queue may still hold its whole span of frames, which
    // must drain until this one, however far after them, fits the span.
    if (!assetWriter_->waitUntilReadyFor(videoInput_, at, 10'000)) return;
    const CapturedImage& image = *latestImage_;
    VideoFrame frame = assetWriter_->makeVideoFrame(videoInput_);
    if (!frame.isEmpty() && converter_.convertBgra(image.data, image.bytesPerRow, videoWidth_, videoHeight_, frame) &&
        assetWriter_->appendVideoFrame(videoInput_, std::move(frame), at)) {
        lastFrameTime_ = at;
        framesWritten_.fetch_add(1);
    }
}

void ScreenCaptureService::markStopTime(double hostTime) {
    stopTime_.store(hostTime);
    std::lock_guard lock(audioInputMutex_);
    if (audioWriterInput_) audioWriterInput_->holdFrom(hostTime);
}

Result<void, std::string> ScreenCaptureService::stopCapture() {
    if (!assetWriter_) return {};
    // Frames grabbed before the stop and still on their way are written; later
    // ones are left out.
    double stopTime = stopTime_.load();
    if (stopTime < 0) {
        stopTime = hostTimeSeconds();
        markStopTime(stopTime);
    }
    // Sound written while the stop was being marked (on a busy machine) may end a
    // moment after it: the video then lasts as long (bounded, against a sound
    // server whose times run away).
    double endTime = stopTime;
    {
        std::lock_guard lock(audioInputMutex_);
        if (audioWriterInput_) endTime = std::max(endTime, std::min(audioWriterInput_->writtenUntil(), stopTime + 1.0));
    }
    stopPacer();
    const bool wasCapturing = isCapturing_.exchange(false);  // false: the writer failed meanwhile
    const bool started = sessionStarted_.load(std::memory_order_acquire);
    if (captureQueue_) {
        captureQueue_->sync([&] {
            if (wasCapturing && started) holdLastPictureUntil(endTime);
            latestImage_.reset();
        });
    }
    grabber_.reset();

    std::shared_ptr<AudioWriterInput> audioInput;
    {
        std::lock_guard lock(audioInputMutex_);
        audioInput = std::move(audioWriterInput_);
        audioWriterInput_.reset();
    }
    assetWriter_->markAsFinished(videoInput_);
    std::optional<double> videoEnd;
    if (started && lastFrameTime_) {
        videoEnd = *lastFrameTime_ + 1.0 / std::clamp(frameRate, 1.0, kFrameRate);
        recordedDuration_.store(*videoEnd - sessionStartPts_);
    }
    if (audioInput) {
        // The microphone's track ends with the video: sound still on its way
        // becomes silence, sound timed after the end is left out.
        if (videoEnd) audioInput->finishAt(*videoEnd);
        audioInput->markAsFinished();
        hadAudio_ = audioInput->hasAppendedData();
    }
    auto finished = assetWriter_->finishWriting();
    assetWriter_.reset();
    hasSessionStartTime_.store(false);

    std::optional<std::string> failure;
    {
        std::lock_guard lock(failureMutex_);
        failure = writerFailure_;
    }
    if (failure) return fail(*failure);
    if (!finished) return fail(finished.error().message);
    return {};
}

void ScreenCaptureService::cancelCapture() {
    if (!assetWriter_) return;
    isCapturing_ = false;
    stopPacer();
    if (captureQueue_) captureQueue_->sync([this] { latestImage_.reset(); });
    grabber_.reset();
    {
        std::lock_guard lock(audioInputMutex_);
        audioWriterInput_.reset();
    }
    assetWriter_->cancelWriting();
    assetWriter_.reset();
    hasSessionStartTime_.store(false);
    std::error_code ignored;
    std::filesystem::remove(outputPath_, ignored);
}

std::optional<double> ScreenCaptureService::sessionStartTime() const {
    if (!sessionStarted_.load(std::memory_order_acquire) || !hasSessionStartTime_.load()) return std::nullopt;
    return sessionStartTime_.load(std::memory_order_relaxed);
}

std::optional<double> ScreenCaptureService::recordedDuration() const {
    const double duration = recordedDuration_.load();
    if (duration < 0) return std::nullopt;
    return duration;
}

std::shared_ptr<AudioWriterInput> ScreenCaptureService::audioWriterInput() const {
    std::lock_guard lock(audioInputMutex_);
    return audioWriterInput_;
}

bool ScreenCaptureService::hasAudio() const {
    std::lock_guard lock(audioInputMutex_);
    return audioWriterInput_ ? audioWriterInput_->hasAppendedData() : hadAudio_.load();
}

void ScreenCaptureService::syncWithQueue() {
    if (captureQueue_) captureQueue_->sync([] {});
}
