/*
 * Records a camera into a fragmented H.264 movie and relays microphone buffers into an audio track
 * that another service owns. start opens the frame source and writer, optionally the microphone,
 * and starts frame delivery last; frames and audio buffers then arrive through the two capture
 * callbacks and are handled one at a time on cameraQueue_, where the first frame opens the
 * writer's session. The audio forwarding state is set and cleared inside cameraQueue_.sync calls,
 * so queued tasks see it whole. stop and releaseAfterFailedStart drain the queue before the writer
 * finishes or the file is removed. Static helpers list devices and probe access.
 */
#include "recording/camera_capture_service.h"

#include <filesystem>
#include <system_error>

#include "platform/camera/v4l2_frame_source.h"
#include "platform/host_clock.h"

const char* cameraErrorMessage(CameraError error) {
    switch (error) {
    case CameraError::cannotAddInput: return "Cannot add camera input.";
    case CameraError::cannotAddOutput: return "Cannot add camera output.";
    }
    // Reached only for a value outside the enum's cases.
    return "";
}

CameraCaptureService::CameraCaptureService() = default;

CameraCaptureService::~CameraCaptureService() {
    // stop runs only while a writer exists; its result is discarded.
    if (assetWriter_) (void)stop();  // nobody is left to hear a failure
    cameraQueue_.sync([] {});        // nothing queued may outlive the members it uses
}

Result<void, std::string> CameraCaptureService::start(const CameraDevice& device,
                                                      const std::filesystem::path& outputPath,
                                                      const std::optional<MicrophoneDevice>& audioDevice,
                                                      std::shared_ptr<AudioWriterInput> externalAudioInput,
                                                      uint32_t stableBitsPerChannel,
                                                      std::function<bool()> isScreenSessionStarted) {
    auto source = V4L2FrameSource::open(device.path);
    if (!source) return fail(source.error());
    return start(std::move(source.value()), outputPath, audioDevice, std::move(externalAudioInput),
                 stableBitsPerChannel, std::move(isScreenSessionStarted));
}

Result<void, std::string> CameraCaptureService::start(std::unique_ptr<CameraFrameSource> source,
                                                      const std::filesystem::path& outputPath,
                                                      const std::optional<MicrophoneDevice>& audioDevice,
                                                      std::shared_ptr<AudioWriterInput> externalAudioInput,
                                                      uint32_t stableBitsPerChannel,
                                                      std::function<bool()> isScreenSessionStarted) {
    // A second start is refused while a writer or a capture is still live.
    if (assetWriter_ || isCapturing_) return fail(std::string("The camera capture has already started."));
    // At least 2x2 is required because both sides are rounded down to even below, and a side of 1
    // would become 0.
    if (!source || source->width() < 2 || source->height() < 2) {
        return fail(std::string(cameraErrorMessage(CameraError::cannotAddInput)));
    }
    outputPath_ = outputPath;

    // In fragments, as the screen file: a recording cut off by a kill keeps all
    // but its last second.
    auto created = MediaWriter::create(outputPath, MediaFileType::quickTimeMovie,
                                       MediaWriterOptions{.ownerOnly = true, .fragmented = true});
    if (!created) return fail(created.error().message);
    assetWriter_ = std::move(created.value());
    VideoInputSettings video;
    video.codec = VideoCodec::h264;
    // Clearing the low bit rounds down to even: a 1281x721 source is written as 1280x720.
    video.width = source->width() & ~1;
    video.height = source->height() & ~1;
    video.averageBitRate = kAverageBitRate;
    video.expectedFrameRate = kExpectedFrameRate;
    // Key frames as often as the screen's, so the camera's player seeks as fast.
    video.keyframeIntervalSeconds = 0.5;
    // As the screen's: each picture decoded at its own time, so the fragmented
    // file's track ends with its last picture however unevenly frames came.
    video.reorderedPictures = false;
    auto input = assetWriter_->addVideoInput(video);
    if (!input) {
        assetWriter_.reset();
        return fail(input.error().message);
    }
    videoInput_ = input.value();
    videoWidth_ = video.width;
    videoHeight_ = video.height;
    auto started = assetWriter_->startWriting();
    if (!started) {
        // The writer has already started here, so it is cancelled and the half-made file removed,
        // not just dropped.
        releaseAfterFailedStart();
        return fail(started.error().message);
    }

    // The microphone joins only with a track to feed; one it cannot open is left
    // out, and then nothing reaches the track.
    if (audioDevice && externalAudioInput) {
        // Set through the queue so no audio task reads these fields while they change.
        cameraQueue_.sync([&] {
            externalAudioInput_ = std::move(externalAudioInput);
            isScreenSessionStarted_ = std::move(isScreenSessionStarted);
            stableBitsPerChannel_ = stableBitsPerChannel;
        });
        auto microphone = PulseRecordStream::open(
            audioDevice->name, [this](AudioBuffer&& buffer) { captureAudioOutput(std::move(buffer)); });
        // A microphone that fails to open leaves microphone_ empty; the camera still records.
        if (microphone) microphone_ = std::move(microphone.value());
    }

    // A new recording starts clean: nothing of an earlier one on this service carries over.
    sessionStarted_ = false;
    writerFailure_.reset();
    hasAudio_ = false;
    framesWritten_ = 0;
    source_ = std::move(source);
    // The source starts after the counters and flags are reset, so its first frames find them
    // clean.
    auto running = source_->start([this](CameraPacket&& packet) { captureOutput(std::move(packet)); });
    if (!running) {
        releaseAfterFailedStart();
        return fail(running.error());
    }
    isCapturing_ = true;
    return {};
}

// Undoes start in order: frame delivery stops first, then the microphone and queue-owned audio
// state go, then the writer is cancelled and its file deleted, ignoring a removal error.
void CameraCaptureService::releaseAfterFailedStart() {
    isCapturing_ = false;
    if (source_) source_->stop();
    source_.reset();
    microphone_.reset();
    cameraQueue_.sync([this] {
        externalAudioInput_.reset();
        isScreenSessionStarted_ = nullptr;
    });
    if (assetWriter_) assetWriter_->cancelWriting();
    assetWriter_.reset();
    std::error_code ignored;
    std::filesystem::remove(outputPath_, ignored);
}

void CameraCaptureService::captureOutput(CameraPacket packet) {
    // Camera frames are never queued up: while two wait, a new one is dropped.
    if (packetsWaiting_.load() >= 2) return;
    packetsWaiting_.fetch_add(1);
    cameraQueue_.async([this, packet = std::move(packet)] {
        handleSampleBuffer(packet);
        packetsWaiting_.fetch_sub(1);
    });
}

void CameraCaptureService::captureAudioOutput(AudioBuffer buffer) {
    cameraQueue_.async([this, buffer = std::move(buffer)] {
        // isCapturing_ is read when the task runs, so buffers queued before a stop are dropped
        // rather than forwarded.
        if (isCapturing_.load()) forwardAudio(buffer);
    });
}

void CameraCaptureService::handleSampleBuffer(const CameraPacket& packet) {
    if (!isCapturing_.load() || packet.bytes.empty()) return;
    const double pts = packet.presentationTime;
    // The first non-empty frame opens the session at its own timestamp; the host time is stored
    // before the release store, so a reader that sees sessionStarted_ with acquire also sees that
    // time.
    if (!sessionStarted_.load(std::memory_order_relaxed)) {
        assetWriter_->startSession(pts);
        firstSampleHostTime_.store(hostTimeSeconds(), std::memory_order_relaxed);
        sessionStarted_.store(true, std::memory_order_release);
    }
    if (!assetWriter_->isReadyForMoreMediaData(videoInput_)) return;  // dropped, never queued
    auto picture = decoder_.decodeMirrored(packet);
    if (!picture) return;  // a damaged frame is skipped
    if (assetWriter_->appendPixelBuffer(videoInput_, picture->data, picture->bytesPerRow, videoWidth_, videoHeight_,
                                        pts)) {
        framesWritten_.fetch_add(1);
    }
    // A failed writer ends capture here; the message is kept for stop to return.
    if (assetWriter_->status() == MediaWriterStatus::failed) {
        const auto error = assetWriter_->error();
        writerFailure_ = error ? error->message : std::string("The camera recording could not be written.");
        isCapturing_ = false;  // the stop reports it
    }
}

void CameraCaptureService::forwardAudio(const AudioBuffer& buffer) {
    if (buffer.format.bitsPerChannel == 0) return;  // no readable format
    // With a stable depth of 32, a 16-bit buffer is dropped; a stable depth of 0 accepts any
    // nonzero depth.
    if (stableBitsPerChannel_ != 0 && buffer.format.bitsPerChannel != stableBitsPerChannel_) return;
    if (!externalAudioInput_ || !externalAudioInput_->isReadyForMoreMediaData()) return;
    // Buffers are held back until the screen's session has begun, so the track gets nothing timed
    // before it.
    if (!isScreenSessionStarted_ || !isScreenSessionStarted_()) return;
    if (externalAudioInput_->append(buffer)) hasAudio_ = true;
}

Result<void, std::string> CameraCaptureService::stop() {
    if (!assetWriter_) return {};
    // Frame source and microphone stop before the queue drain below, so no new task arrives after
    // it.
    isCapturing_ = false;
    if (source_) source_->stop();
    microphone_.reset();
    std::optional<std::string> failure;
    cameraQueue_.sync([&] {
        externalAudioInput_.reset();
        isScreenSessionStarted_ = nullptr;
        // writerFailure_ is read on the queue, where handleSampleBuffer writes it.
        failure = writerFailure_;
    });
    assetWriter_->markAsFinished(videoInput_);
    auto finished = assetWriter_->finishWriting();
    assetWriter_.reset();
    source_.reset();
    // A failure recorded while capturing takes precedence over an error from finishWriting.
    if (failure) return fail(*failure);
    if (!finished) return fail(finished.error().message);
    return {};
}

std::optional<double> CameraCaptureService::firstSampleHostTime() const {
    if (!sessionStarted_.load(std::memory_order_acquire)) return std::nullopt;
    return firstSampleHostTime_.load(std::memory_order_relaxed);
}

std::vector<CameraDevice> CameraCaptureService::availableCameras() { return listV4L2Cameras(); }

std::vector<MicrophoneDevice> CameraCaptureService::availableMicrophones() {
    auto sources = listPulseSources();
    // A failed source listing yields an empty list.
    return sources ? std::move(sources.value()) : std::vector<MicrophoneDevice>{};
}

bool CameraCaptureService::requestCameraAccess() {
    bool anyNode = false;
    std::error_code error;
    // An iteration error ends the loop silently, leaving anyNode as it stood.
    for (const auto& entry : std::filesystem::directory_iterator("/dev", error)) {
        const std::string name = entry.path().filename().string();
        // rfind at position 0 is a prefix test: only names starting with "video" count.
        if (name.rfind("video", 0) != 0) continue;
        anyNode = true;
        if (canOpenCamera(entry.path().string())) return true;
    }
    // True when no video node exists at all; false when nodes exist but none opened.
    return !anyNode;
}

bool CameraCaptureService::requestMicrophoneAccess() { return canConnectToPulse(); }
