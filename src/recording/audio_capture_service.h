// AudioCaptureService: the chosen microphone, opened as soon as the recording
// screen shows it ("warm-up") and kept running until its sample format has
// settled, then handed over to the recording: its buffers go into the screen
// file's audio track. Buffers arrive and are handled on the "com.zumi.audio"
// queue. Owned by the recording controller; one service per warm-up. The list of
// microphones to choose from is CameraCaptureService::availableMicrophones.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/audio/pulse_record_stream.h"
#include "platform/audio/pulse_sources.h"
#include "platform/media/media_writer.h"
#include "platform/serial_queue.h"
#include "recording/audio_writer_input.h"
#include "support/result.h"

enum class AudioCaptureError {
    cannotAddInput,
    cannotAddOutput,
};

// "Cannot add microphone input." and so on.
const char* audioCaptureErrorMessage(AudioCaptureError error);

class AudioCaptureService {
public:
    enum class State : uint8_t { idle = 0, preparing = 1, ready = 2, recording = 3 };

    using BufferHandler = std::function<void(AudioBuffer&&)>;
    // Opens a microphone and delivers its buffers to the handler on any thread.
    using SessionOpener = std::function<Result<std::unique_ptr<AudioCaptureSession>, std::string>(
        const MicrophoneDevice& microphone, BufferHandler handler)>;

    // Records through PulseAudio.
    AudioCaptureService();
    // Records through `opener` (tests feed buffers of their own through it).
    explicit AudioCaptureService(SessionOpener opener);
    ~AudioCaptureService();

    AudioCaptureService(const AudioCaptureService&) = delete;
    AudioCaptureService& operator=(const AudioCaptureService&) = delete;

    // Opens the microphone and starts the warm-up; does nothing unless idle.
    // Fails with the platform's text or an AudioCaptureError message.
    Result<void, std::string> start(const MicrophoneDevice& microphone);
    // Stops after a recording: no append is running or follows once it returns.
    void stop();
    // Stops a warm-up that is restarted or handed to the camera (same steps).
    void stopWarmUp();

    // Hand-over to a recording without camera: buffers of the accepted format go
    // to `externalAudioInput` once `isWriterSessionReady` answers true.
    void startRecording(std::function<bool()> isWriterSessionReady,
                        std::shared_ptr<AudioWriterInput> externalAudioInput);

    // The delegate entry: a buffer from the microphone, handled on the queue.
    void captureOutput(AudioBuffer buffer);
    // Waits until every buffer delivered so far has been handled.
    void syncWithQueue();

    State state() const { return state_.load(); }
    // Read once the state is ready: the format at which the warm-up settled, the
    // bit depth it accepted, and the encoder settings it recommends for the
    // screen file's audio track.
    std::optional<AudioBufferFormat> stableFormatDesc() const;
    uint32_t lastSeenBitsPerChannel() const { return lastSeenBitsPerChannel_.load(); }
    std::optional<AudioInputSettings> recommendedAudioSettings() const;

    // Whether any buffer reached the screen file during the recording.
    bool hasAppendedAudio() const { return hasAppendedAudio_.load(); }

    static constexpr int kRequiredStableSamples = 3;

private:
    void handleAudioBuffer(const AudioBuffer& buffer);
    void stopSession();

    SessionOpener opener_;
    SerialQueue audioQueue_{"com.zumi.audio"};
    std::atomic<State> state_{State::idle};
    // Written on the queue; read by the main thread only once the state is ready.
    std::optional<AudioBufferFormat> stableFormatDesc_;
    std::unique_ptr<AudioCaptureSession> captureSession_;
    // Queue-owned while recording.
    std::shared_ptr<AudioWriterInput> externalAudioInput_;
    std::function<bool()> isWriterSessionReady_;
    std::atomic<uint32_t> lastSeenBitsPerChannel_{0};
    int formatStableCount_ = 0;
    std::atomic<bool> hasAppendedAudio_{false};
};
