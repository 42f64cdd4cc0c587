// PulseRecordStream: records one PulseAudio source. Buffers of about 20 ms are
// handed, stamped with the host clock, to a handler on the sound server loop's
// thread; the handler copies or moves them on (the capture services post them to
// their own queue). The stream runs from open() until stop() or destruction.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/audio_sample_clock.h"
#include "support/result.h"

class PulseConnection;

enum class PcmFormat {
    float32,  // interleaved 32-bit float
    int16,    // interleaved signed 16-bit
};

struct AudioBufferFormat {
    PcmFormat sampleFormat = PcmFormat::float32;
    int sampleRateHz = 0;
    int channelCount = 0;
    uint32_t bitsPerChannel = 0;  // 32 for float32, 16 for int16

    bool operator==(const AudioBufferFormat&) const = default;
};

struct AudioBuffer {
    AudioBufferFormat format;
    double presentationTime = 0;  // host clock (hostTimeSeconds) of the first sample
    int frameCount = 0;           // samples per channel
    std::vector<uint8_t> bytes;   // frameCount × channelCount samples, interleaved
};

// A running microphone recording, whatever records it; ended by destruction.
class AudioCaptureSession {
public:
    virtual ~AudioCaptureSession() = default;
};

class PulseRecordStream : public AudioCaptureSession {
public:
    using Handler = std::function<void(AudioBuffer&&)>;

    // Opens `sourceName` (empty: the server's default source) in the source's own
    // sample format when that is 16-bit integer or 32-bit float, else as float.
    static Result<std::unique_ptr<PulseRecordStream>, std::string> open(const std::string& sourceName, Handler handler);
    ~PulseRecordStream() override;

    PulseRecordStream(const PulseRecordStream&) = delete;
    PulseRecordStream& operator=(const PulseRecordStream&) = delete;

    // Stops the stream; no handler call is running or follows once it returns.
    void stop();

    const AudioBufferFormat& format() const { return format_; }

private:
    PulseRecordStream() = default;
    void onReadable(size_t byteCount);

    std::unique_ptr<PulseConnection> connection_;
    struct pa_stream* stream_ = nullptr;
    Handler handler_;
    AudioBufferFormat format_;
    AudioSampleClock clock_{0};  // buffer times; the loop's thread only
};
