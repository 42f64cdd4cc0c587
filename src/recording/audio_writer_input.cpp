#include "recording/audio_writer_input.h"

#include <algorithm>
#include <vector>

bool AudioWriterInput::append(const AudioBuffer& buffer) {
    if (buffer.frameCount <= 0 || buffer.bytes.empty()) return false;
    const AudioSampleFormat format =
        buffer.format.sampleFormat == PcmFormat::int16 ? AudioSampleFormat::int16 : AudioSampleFormat::float32;
    const bool appended = writer_->appendAudioSamples(input_, buffer.bytes.data(), buffer.frameCount, format,
                                                      buffer.format.sampleRateHz, buffer.format.channelCount,
                                                      buffer.presentationTime);
    if (appended) hasAppended_.store(true);
    return appended;
}

void AudioWriterInput::padWithSilenceUntil(double endTime) {
    // One short silent buffer ending at endTime: the writer fills the gap before it.
    const int frames = std::max(1, settings_.sampleRateHz / 100);
    const std::vector<float> silence(static_cast<size_t>(frames) * static_cast<size_t>(settings_.channelCount), 0.0f);
    writer_->appendAudioSamples(input_, silence.data(), frames, AudioSampleFormat::float32, settings_.sampleRateHz,
                                settings_.channelCount, endTime - static_cast<double>(frames) / settings_.sampleRateHz);
}
