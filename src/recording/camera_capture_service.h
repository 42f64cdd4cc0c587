// CameraCaptureService: records the chosen camera, mirrored, into the
// recording's camera.mov (H.264) while the screen records, and, when the
// recording has a microphone, runs the microphone beside it and appends its
// buffers to the screen file's audio track. Frames and buffers are handled on
// the "com.zumi.camera" queue. Also lists cameras and microphones and answers
// whether they may be opened. One service per recording.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/pulse_record_stream.h"
#include "platform/audio/pulse_sources.h"
#include "platform/camera/camera_devices.h"
#include "platform/camera/camera_frame_decoder.h"
#include "platform/camera/camera_frame_source.h"
#include "platform/media/media_writer.h"
#include "platform/serial_queue.h"
#include "recording/audio_writer_input.h"
#include "support/result.h"

enum class CameraError {
    cannotAddInput,
    cannotAddOutput,
};

// "Cannot add camera input." and so on.
const char* cameraErrorMessage(CameraError error);

class CameraCaptureService {
public:
    CameraCaptureService();
    ~CameraCaptureService();  // stops a running capture

    CameraCaptureService(const CameraCaptureService&) = delete;
    CameraCaptureService& operator=(const CameraCaptureService&) = delete;

    // Starts recording `device` into `outputPath`. With both a microphone and the
    // screen's audio track, the microphone records too; its buffers of
    // `stableBitsPerChannel` bits (0: any) go to the track once
    // `isScreenSessionStarted` answers true. On failure nothing of the attempt
    // remains (no file, no open device).
    Result<void, std::string> start(const CameraDevice& device, const std::filesystem::path& outputPath,
                                    const std::optional<MicrophoneDevice>& audioDevice,
                                    std::shared_ptr<AudioWriterInput> externalAudioInput, uint32_t stableBitsPerChannel,
                                    std::function<bool()> isScreenSessionStarted);
    // The same with a frame source already opened (a V4L2 camera or a generated one).
    Result<void, std::string> start(std::unique_ptr<CameraFrameSource> source, const std::filesystem::path& outputPath,
                                    const std::optional<MicrophoneDevice>& audioDevice,
                                    std::shared_ptr<AudioWriterInput> externalAudioInput, uint32_t stableBitsPerChannel,
                                    std::function<bool()> isScreenSessionStarted);

    // Stops the camera and the microphone and finishes camera.mov. Does nothing
    // when not started; an error means camera.mov is not a complete file.
    Result<void, std::string> stop();

    // Delegate entries, handled on the camera queue.
    void captureOutput(CameraPacket packet);
    void captureAudioOutput(AudioBuffer buffer);

    bool isCapturing() const { return isCapturing_.load(); }
    bool sessionStarted() const { return sessionStarted_.load(std::memory_order_acquire); }
    // Host time of the first camera frame; set once sessionStarted() is true.
    std::optional<double> firstSampleHostTime() const;
    // True once microphone buffers were appended to the screen's audio track.
    bool hasAudio() const { return hasAudio_.load(); }
    int64_t framesWritten() const { return framesWritten_.load(); }
    // Waits until every frame and buffer delivered so far has been handled.
    void syncWithQueue() {
        cameraQueue_.sync([] {});
    }

    // Device lists and access, without an instance.
    static std::vector<CameraDevice> availableCameras();
    static std::vector<MicrophoneDevice> availableMicrophones();
    // Whether the camera nodes open (true when there is none to refuse).
    static bool requestCameraAccess();
    // Whether the sound server answers.
    static bool requestMicrophoneAccess();

    static constexpr int64_t kAverageBitRate = 2'000'000;
    static constexpr double kExpectedFrameRate = 30;

private:
    void handleSampleBuffer(const CameraPacket& packet);
    void forwardAudio(const AudioBuffer& buffer);
    void releaseAfterFailedStart();

    SerialQueue cameraQueue_{"com.zumi.camera"};
    std::unique_ptr<CameraFrameSource> source_;
    std::unique_ptr<AudioCaptureSession> microphone_;
    std::unique_ptr<MediaWriter> assetWriter_;
    int videoInput_ = -1;
    int videoWidth_ = 0;
    int videoHeight_ = 0;
    std::filesystem::path outputPath_;
    CameraFrameDecoder decoder_;                // camera queue only
    std::optional<std::string> writerFailure_;  // camera queue while capturing
    std::atomic<bool> isCapturing_{false};
    std::atomic<bool> sessionStarted_{false};
    std::atomic<double> firstSampleHostTime_{0};
    std::atomic<int> packetsWaiting_{0};
    // Queue-owned while recording.
    std::shared_ptr<AudioWriterInput> externalAudioInput_;
    std::function<bool()> isScreenSessionStarted_;
    uint32_t stableBitsPerChannel_ = 0;
    std::atomic<bool> hasAudio_{false};
    std::atomic<int64_t> framesWritten_{0};
};
