/*
 * Implements AudioCaptureService's warm-up and hand-over. start() resets the queue's counters,
 * sets preparing and opens a session whose buffers captureOutput() posts to the serial queue.
 * There, handleAudioBuffer() moves to ready after kRequiredStableSamples buffers in a row share a
 * bit depth, and while recording it appends buffers of that depth. startRecording() and
 * stopSession() change shared members inside queue.sync, so they never interleave with a buffer
 * being handled.
 */
#include "recording/audio_capture_service.h"

#include <algorithm>

const char* audioCaptureErrorMessage(AudioCaptureError error) {
    switch (error) {
    case AudioCaptureError::cannotAddInput: return "Cannot add microphone input.";
    case AudioCaptureError::cannotAddOutput: return "Cannot add audio output.";
    }
    // Reached only for a value outside the enum, which gives an empty text.
    return "";
}

// The default opener makes the session a PulseRecordStream, passing on the stream's error text
// when opening fails.
AudioCaptureService::AudioCaptureService()
    : AudioCaptureService([](const MicrophoneDevice& microphone,
                             BufferHandler handler) -> Result<std::unique_ptr<AudioCaptureSession>, std::string> {
          auto stream = PulseRecordStream::open(microphone.name, std::move(handler));
          if (!stream) return fail(stream.error());
          return std::unique_ptr<AudioCaptureSession>(std::move(stream.value()));
      }) {}

AudioCaptureService::AudioCaptureService(SessionOpener opener) : opener_(std::move(opener)) {}

AudioCaptureService::~AudioCaptureService() {
    stop();
    audioQueue_.sync([] {});  // nothing queued may outlive the members it uses
}

Result<void, std::string> AudioCaptureService::start(const MicrophoneDevice& microphone) {
    // Any state but idle returns success without opening a second session.
    if (state_.load() != State::idle) return {};
    if (!opener_) return fail(std::string(audioCaptureErrorMessage(AudioCaptureError::cannotAddInput)));
    // The counters are reset on the queue before the first buffer can reach it.
    audioQueue_.sync([this] {
        lastSeenBitsPerChannel_ = 0;
        formatStableCount_ = 0;
        stableFormatDesc_.reset();
        hasAppendedAudio_ = false;  // of an earlier recording on this service
        state_ = State::preparing;
    });
    // The handler captures this; the session is held in captureSession_ and reset in stopSession.
    auto session = opener_(microphone, [this](AudioBuffer&& buffer) { captureOutput(std::move(buffer)); });
    if (!session) {
        // Back to idle, so a later start can try again.
        audioQueue_.sync([this] { state_ = State::idle; });
        return fail(session.error());
    }
    captureSession_ = std::move(session.value());
    return {};
}

void AudioCaptureService::captureOutput(AudioBuffer buffer) {
    // The buffer is moved into the task, so the session's thread returns without waiting for the
    // handling.
    audioQueue_.async([this, buffer = std::move(buffer)] { handleAudioBuffer(buffer); });
}

void AudioCaptureService::syncWithQueue() {
    audioQueue_.sync([] {});
}

void AudioCaptureService::handleAudioBuffer(const AudioBuffer& buffer) {
    const uint32_t bits = buffer.format.bitsPerChannel;
    // Buffers without a readable format are dropped in every state and never count toward
    // stability.
    if (bits == 0 || buffer.format.sampleRateHz <= 0 || buffer.format.channelCount <= 0) return;  // no readable format
    switch (state_.load()) {
    case State::preparing:
        // Example: depths 16, 16, 24, 24, 24 count 1, 2, then reset to 1, 2, 3; the fifth buffer
        // makes the state ready with its format.
        if (bits != lastSeenBitsPerChannel_.load()) {
            lastSeenBitsPerChannel_ = bits;
            formatStableCount_ = 1;
        } else if (++formatStableCount_ >= kRequiredStableSamples) {
            stableFormatDesc_ = buffer.format;
            state_ = State::ready;
        }
        break;
    case State::recording:
        // A buffer of another depth, or one that arrives while the writer is not ready, is
        // dropped; hasAppendedAudio_ is set only by a successful append.
        if (bits == lastSeenBitsPerChannel_.load() && isWriterSessionReady_ && isWriterSessionReady_() &&
            externalAudioInput_ && externalAudioInput_->isReadyForMoreMediaData()) {
            if (externalAudioInput_->append(buffer)) hasAppendedAudio_ = true;
        }
        break;
    case State::idle:
    case State::ready: break;
    }
}

void AudioCaptureService::startRecording(std::function<bool()> isWriterSessionReady,
                                         std::shared_ptr<AudioWriterInput> externalAudioInput) {
    // Capturing by reference holds because sync waits until the task has run.
    audioQueue_.sync([&] {
        isWriterSessionReady_ = std::move(isWriterSessionReady);
        externalAudioInput_ = std::move(externalAudioInput);
        state_ = State::recording;  // last: the handler never sees recording without the two above
    });
}

void AudioCaptureService::stopSession() {
    // The writer input is dropped on the queue before the session ends, so no append runs after
    // this; idle makes any buffer still arriving ignored.
    audioQueue_.sync([this] {
        externalAudioInput_.reset();
        isWriterSessionReady_ = nullptr;
        state_ = State::idle;
    });
    captureSession_.reset();  // its handler runs no more once this returns
    // Cleared on the queue, where it is written, once no session is left to deliver buffers.
    audioQueue_.sync([this] { stableFormatDesc_.reset(); });
}

void AudioCaptureService::stop() { stopSession(); }

void AudioCaptureService::stopWarmUp() { stopSession(); }

std::optional<AudioBufferFormat> AudioCaptureService::stableFormatDesc() const {
    // Before ready, stableFormatDesc_ may be half-way through a warm-up's writing, so none is
    // returned.
    if (state_.load() == State::idle || state_.load() == State::preparing) return std::nullopt;
    return stableFormatDesc_;
}

std::optional<AudioInputSettings> AudioCaptureService::recommendedAudioSettings() const {
    const auto format = stableFormatDesc();
    if (!format) return std::nullopt;
    // AAC at the microphone's own rate, mono or stereo, 64 kbit/s a channel.
    AudioInputSettings settings;
    settings.sampleRateHz = format->sampleRateHz;
    // Example: a 6-channel microphone gives 2 channels at 128,000 bit/s, and a mono one gives
    // 64,000.
    settings.channelCount = std::clamp(format->channelCount, 1, 2);
    settings.bitRate = 64'000 * settings.channelCount;
    return settings;
}
