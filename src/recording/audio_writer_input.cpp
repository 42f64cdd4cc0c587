#include "recording/audio_writer_input.h"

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
