// AudioEncoderInput: one audio input of a MediaWriter: samples of any rate and
// channel count resampled to the input's settings, laid one after another on
// the file's time line (gaps filled with silence, overlaps cut), queued in a
// FIFO and encoded to AAC in whole frames as they fill. Every call takes the
// input's own lock.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/media/media_muxer.h"
#include "platform/media/media_writer.h"
#include "support/result.h"

extern "C" {
#include <libavutil/audio_fifo.h>
}

struct AudioFifoDeleter {
    void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};
using AudioFifoPtr = std::unique_ptr<AVAudioFifo, AudioFifoDeleter>;

class AudioEncoderInput {
public:
    // Opens the encoder and adds its track to the muxer's file.
    static Result<std::unique_ptr<AudioEncoderInput>, MediaError> create(const AudioInputSettings& settings,
                                                                         MediaMuxer& muxer);

    bool isReady();
    // Lays the samples at `relativeSeconds` on the file's time line and encodes
    // every whole frame; false when finished or on a failure (then the writer failed).
    bool append(const void* interleaved, int frameCount, AudioSampleFormat format, int sampleRateHz, int channelCount,
                double relativeSeconds);
    // No more samples: what is queued is encoded and the encoder flushed.
    void markFinished();

private:
    AudioEncoderInput(const AudioInputSettings& settings, MediaMuxer& muxer) : settings_(settings), muxer_(muxer) {}
    bool prepareResampler(AudioSampleFormat format, int sampleRateHz, int channelCount);
    bool writeSilence(int64_t count);
    bool encodeFrames(bool flush);

    AudioInputSettings settings_;
    MediaMuxer& muxer_;
    AvCodecContextPtr codec_;
    AVStream* stream_ = nullptr;
    std::mutex mutex_;
    SwrContextPtr resampler_;
    int resamplerRate_ = 0;
    int resamplerChannels_ = 0;
    AudioSampleFormat resamplerFormat_ = AudioSampleFormat::float32;
    AudioFifoPtr fifo_;
    AvFramePtr frame_;
    AvPacketPtr packet_;
    std::vector<uint8_t*> planes_;
    std::vector<void*> offsetPlanes_;
    std::vector<float> scratch_;  // resampled planar output, one plane after another
    std::vector<float> silence_;
    int64_t samplesQueued_ = 0;   // samples laid on the output time line so far
    int64_t samplesEncoded_ = 0;  // of which sent to the encoder
    bool finished_ = false;
};
