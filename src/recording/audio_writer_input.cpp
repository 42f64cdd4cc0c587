#include "recording/audio_writer_input.h"

#include <algorithm>
#include <vector>

#include "platform/host_clock.h"

namespace {

size_t bytesPerFrame(const AudioBufferFormat& format) {
    return static_cast<size_t>(std::max(format.channelCount, 1)) * (format.sampleFormat == PcmFormat::int16 ? 2 : 4);
}

// Moves the first `frames` samples of `buffer` into a buffer of their own.
AudioBuffer takeFront(AudioBuffer& buffer, int frames) {
    const size_t bytes = std::min(buffer.bytes.size(), static_cast<size_t>(frames) * bytesPerFrame(buffer.format));
    AudioBuffer front;
    front.format = buffer.format;
    front.presentationTime = buffer.presentationTime;
    front.frameCount = frames;
    front.bytes.assign(buffer.bytes.begin(), buffer.bytes.begin() + static_cast<ptrdiff_t>(bytes));
    buffer.bytes.erase(buffer.bytes.begin(), buffer.bytes.begin() + static_cast<ptrdiff_t>(bytes));
    buffer.frameCount -= frames;
    buffer.presentationTime += static_cast<double>(frames) / buffer.format.sampleRateHz;
    return front;
}

}  // namespace

AudioWriterInput::AudioWriterInput(std::shared_ptr<MediaWriter> writer, int input, AudioInputSettings settings,
                                   std::function<double()> clock)
    : writer_(std::move(writer)), input_(input), settings_(settings),
      clock_(clock ? std::move(clock) : std::function<double()>(&hostTimeSeconds)) {}

bool AudioWriterInput::appendToWriter(const AudioBuffer& buffer) {
    const AudioSampleFormat format =
        buffer.format.sampleFormat == PcmFormat::int16 ? AudioSampleFormat::int16 : AudioSampleFormat::float32;
    const bool appended =
        writer_->appendAudioSamples(input_, buffer.bytes.data(), buffer.frameCount, format, buffer.format.sampleRateHz,
                                    buffer.format.channelCount, buffer.presentationTime);
    if (appended) {
        hasAppended_.store(true);
        writtenUntil_ = std::max(writtenUntil_, buffer.presentationTime + static_cast<double>(buffer.frameCount) /
                                                                              buffer.format.sampleRateHz);
    }
    return appended;
}

void AudioWriterInput::appendUntil(double time) {
    while (!waiting_.empty()) {
        AudioBuffer& next = waiting_.front();
        if (next.presentationTime >= time) return;
        const double due = (time - next.presentationTime) * next.format.sampleRateHz;
        if (due >= next.frameCount) {
            appendToWriter(next);
            waiting_.pop_front();
            continue;
        }
        const int frames = static_cast<int>(due);
        if (frames > 0) appendToWriter(takeFront(next, frames));
        return;
    }
}

bool AudioWriterInput::append(const AudioBuffer& buffer) {
    if (buffer.frameCount <= 0 || buffer.format.sampleRateHz <= 0 ||
        buffer.bytes.size() < static_cast<size_t>(buffer.frameCount) * bytesPerFrame(buffer.format) ||
        !writer_->isReadyForMoreMediaData(input_)) {
        return false;
    }
    std::lock_guard lock(mutex_);
    waiting_.push_back(buffer);
    appendUntil(std::min(clock_(), heldFrom_));
    return true;
}

void AudioWriterInput::beginAt(double sessionStart) {
    std::lock_guard lock(mutex_);
    // Two AAC frames: the encoder gives out its first packet after the second.
    const int frames = 2048;
    const std::vector<float> silence(static_cast<size_t>(frames) * static_cast<size_t>(settings_.channelCount), 0.0f);
    writer_->appendAudioSamples(input_, silence.data(), frames, AudioSampleFormat::float32, settings_.sampleRateHz,
                                settings_.channelCount, sessionStart);
}

void AudioWriterInput::holdFrom(double stopTime) {
    std::lock_guard lock(mutex_);
    heldFrom_ = std::min(heldFrom_, stopTime);
}

double AudioWriterInput::writtenUntil() const {
    std::lock_guard lock(mutex_);
    return writtenUntil_;
}

void AudioWriterInput::finishAt(double endTime) {
    std::lock_guard lock(mutex_);
    appendUntil(endTime);
    waiting_.clear();  // timed after the end
    // One millisecond of silence ending at endTime: the writer fills the gap before
    // it. Also when the microphone delivered nothing at all: the track is in the
    // file from its start (it is written in fragments), and so lasts as long as the
    // video, silent. Silence is not microphone sound: hasAppendedData stays as it is.
    const int frames = std::max(1, settings_.sampleRateHz / 1000);
    const std::vector<float> silence(static_cast<size_t>(frames) * static_cast<size_t>(settings_.channelCount), 0.0f);
    writer_->appendAudioSamples(input_, silence.data(), frames, AudioSampleFormat::float32, settings_.sampleRateHz,
                                settings_.channelCount, endTime - static_cast<double>(frames) / settings_.sampleRateHz);
}
