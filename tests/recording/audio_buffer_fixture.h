// Silent microphone buffers of a chosen bit depth, as the sound server hands them over.
#pragma once

#include <cstdint>

#include "platform/audio/pulse_record_stream.h"

namespace capture_test {

inline AudioBuffer bufferOfDepth(uint32_t bits, double pts = 0) {
    AudioBuffer buffer;
    buffer.format.sampleFormat = bits == 16 ? PcmFormat::int16 : PcmFormat::float32;
    buffer.format.bitsPerChannel = bits;
    buffer.format.sampleRateHz = 48000;
    buffer.format.channelCount = 1;
    buffer.frameCount = 480;
    buffer.presentationTime = pts;
    buffer.bytes.assign(static_cast<size_t>(buffer.frameCount) * (bits / 8), 0);
    return buffer;
}

}  // namespace capture_test
