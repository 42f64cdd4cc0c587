/*
 * Turns captured audio buffers of any sample format, rate and channel count into AAC packets for
 * the muxer's file. create opens the encoder, adds its track and allocates a sample FIFO, one
 * reusable frame and one packet. append resamples each buffer to planar float, places it on a time
 * line counted in output samples, queues it and encodes whole frames. markFinished encodes the
 * remainder and flushes the encoder. Every failure after create is reported through
 * muxer_.failWith, so callers only see false.
 */
#include "platform/media/audio_encoder_input.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace {

// Gaps and overlaps between audio buffers shorter than this are clock jitter,
// not missing or repeated sound: the buffer is simply laid after the previous one.
constexpr double kAudioPlacementToleranceSeconds = 0.010;

// Silence is written in pieces of at most this many samples.
constexpr int kSilenceChunk = 4096;

}  // namespace

Result<std::unique_ptr<AudioEncoderInput>, MediaError> AudioEncoderInput::create(const AudioInputSettings& settings,
                                                                                 MediaMuxer& muxer) {
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!encoder) {
        return fail(MediaError{"Could not add an audio input: no AAC encoder"});
    }
    std::unique_ptr<AudioEncoderInput> input(new AudioEncoderInput(settings, muxer));
    input->codec_.reset(avcodec_alloc_context3(encoder));
    if (!input->codec_) {
        return fail(MediaError{"Could not add an audio input: out of memory"});
    }
    AVCodecContext* c = input->codec_.get();
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    c->sample_rate = settings.sampleRateHz;
    av_channel_layout_default(&c->ch_layout, settings.channelCount);
    c->bit_rate = settings.bitRate;
    // With a time base of one over the sample rate, a pts is simply a count of samples, which is
    // what samplesEncoded_ holds.
    c->time_base = AVRational{1, settings.sampleRateHz};
    if (muxer.needsGlobalHeader()) {
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    int rc = avcodec_open2(c, encoder, nullptr);
    if (rc < 0) {
        return fail(MediaError{avErrorText("Could not open the audio encoder", rc)});
    }
    input->stream_ = avformat_new_stream(muxer.context(), nullptr);
    if (!input->stream_) {
        return fail(MediaError{"Could not add an audio track: out of memory"});
    }
    rc = avcodec_parameters_from_context(input->stream_->codecpar, c);
    if (rc < 0) {
        return fail(MediaError{avErrorText("Could not add an audio track", rc)});
    }
    input->stream_->time_base = c->time_base;
    // 4096 is only the starting capacity: av_audio_fifo_write grows the FIFO as more samples are
    // queued.
    input->fifo_.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, settings.channelCount, 4096));
    input->frame_.reset(av_frame_alloc());
    input->packet_.reset(av_packet_alloc());
    if (!input->fifo_ || !input->frame_ || !input->packet_) {
        return fail(MediaError{"Could not add an audio input: out of memory"});
    }
    AVFrame* f = input->frame_.get();
    f->format = AV_SAMPLE_FMT_FLTP;
    f->sample_rate = settings.sampleRateHz;
    // Encoders that report no fixed frame size get frames of 1024 samples; this size also decides
    // when encodeFrames has a whole frame to send.
    f->nb_samples = c->frame_size > 0 ? c->frame_size : 1024;
    rc = av_channel_layout_copy(&f->ch_layout, &c->ch_layout);
    // rc is reassigned inside the condition, so the error text reports whichever of the two calls
    // failed.
    if (rc < 0 || (rc = av_frame_get_buffer(f, 0)) < 0) {
        return fail(MediaError{avErrorText("Could not add an audio input", rc)});
    }
    return input;
}

bool AudioEncoderInput::isReady() {
    std::lock_guard lock(mutex_);
    return !finished_;
}

// The resampler is rebuilt only when the source changes. For example, s16 stereo at 44100 Hz
// followed by float at 48000 Hz gives a new context, while repeated identical buffers reuse the
// old one.
bool AudioEncoderInput::prepareResampler(AudioSampleFormat format, int sampleRateHz, int channelCount) {
    if (resampler_ && resamplerRate_ == sampleRateHz && resamplerChannels_ == channelCount &&
        resamplerFormat_ == format) {
        return true;
    }
    AVChannelLayout inLayout{};
    av_channel_layout_default(&inLayout, channelCount);
    SwrContext* swr = nullptr;
    int rc = swr_alloc_set_opts2(&swr, &codec_->ch_layout, AV_SAMPLE_FMT_FLTP, settings_.sampleRateHz, &inLayout,
                                 format == AudioSampleFormat::float32 ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_S16,
                                 sampleRateHz, 0, nullptr);
    av_channel_layout_uninit(&inLayout);
    // The context is owned before the checks, so it is freed on the failure path too.
    SwrContextPtr owner(swr);
    if (rc < 0 || !swr || (rc = swr_init(swr)) < 0) {
        muxer_.failWith(avErrorText("Could not convert audio", rc));
        return false;
    }
    resampler_ = std::move(owner);
    resamplerRate_ = sampleRateHz;
    resamplerChannels_ = channelCount;
    resamplerFormat_ = format;
    return true;
}

bool AudioEncoderInput::writeSilence(int64_t count) {
    const int channels = settings_.channelCount;
    if (silence_.empty()) {
        silence_.assign(kSilenceChunk, 0.0f);
    }
    // Silence is identical in every channel, so each plane pointer refers to the same zeroed
    // chunk.
    offsetPlanes_.assign(static_cast<size_t>(channels), silence_.data());
    for (int64_t left = count; left > 0;) {
        const int n = static_cast<int>(std::min<int64_t>(left, kSilenceChunk));
        if (av_audio_fifo_write(fifo_.get(), offsetPlanes_.data(), n) != n) {
            muxer_.failWith("Could not queue audio: out of memory");
            return false;
        }
        left -= n;
    }
    return true;
}

bool AudioEncoderInput::append(const void* interleaved, int frameCount, AudioSampleFormat format, int sampleRateHz,
                               int channelCount, double relativeSeconds) {
    std::lock_guard lock(mutex_);
    if (finished_) {
        return false;
    }
    const int outRate = settings_.sampleRateHz;
    const int outChannels = settings_.channelCount;
    if (!prepareResampler(format, sampleRateHz, channelCount)) {
        return false;
    }
    // Resample into the scratch planes.
    const int capacity = swr_get_out_samples(resampler_.get(), frameCount);
    if (capacity < 0) {
        muxer_.failWith(avErrorText("Could not convert audio", capacity));
        return false;
    }
    scratch_.resize(static_cast<size_t>(capacity + 1) * outChannels);
    planes_.resize(outChannels);
    for (int ch = 0; ch < outChannels; ++ch) {
        planes_[ch] = reinterpret_cast<uint8_t*>(scratch_.data() + static_cast<size_t>(ch) * (capacity + 1));
    }
    const uint8_t* in[1] = {static_cast<const uint8_t*>(interleaved)};
    const int produced = swr_convert(resampler_.get(), planes_.data(), capacity + 1, in, frameCount);
    if (produced < 0) {
        muxer_.failWith(avErrorText("Could not convert audio", produced));
        return false;
    }
    // Place the buffer on the output line after what is already there.
    const int64_t position = std::llround(relativeSeconds * outRate);
    const int64_t tolerance = std::llround(kAudioPlacementToleranceSeconds * outRate);
    int skip = 0;
    if (position > samplesQueued_ + tolerance) {
        // A gap: fill it with silence.
        const int64_t gap = position - samplesQueued_;
        if (!writeSilence(gap)) {
            return false;
        }
        samplesQueued_ += gap;
    } else if (position < samplesQueued_ - tolerance) {
        // Overlaps audio already written: its start is dropped, never written earlier.
        skip = static_cast<int>(std::min<int64_t>(samplesQueued_ - position, produced));
    }
    const int keep = produced - skip;
    if (keep > 0) {
        offsetPlanes_.resize(static_cast<size_t>(outChannels));
        for (int ch = 0; ch < outChannels; ++ch) {
            // Each plane pointer is advanced past the skipped samples of that channel.
            offsetPlanes_[ch] = reinterpret_cast<float*>(planes_[ch]) + skip;
        }
        if (av_audio_fifo_write(fifo_.get(), offsetPlanes_.data(), keep) != keep) {
            muxer_.failWith("Could not queue audio: out of memory");
            return false;
        }
        samplesQueued_ += keep;
    }
    // Only whole frames are encoded here; any remainder waits in the FIFO for the next append or
    // for markFinished.
    return encodeFrames(false);
}

void AudioEncoderInput::markFinished() {
    std::lock_guard lock(mutex_);
    if (!finished_) {
        finished_ = true;
        // When the muxer is not writing, the input is only marked finished and the queued samples
        // are not encoded.
        if (muxer_.isWriting()) {
            encodeFrames(true);
        }
    }
}

bool AudioEncoderInput::encodeFrames(bool flush) {
    AVCodecContext* c = codec_.get();
    const int frameSize = frame_->nb_samples;
    // Normally only full frames are sent. When flushing, the last, shorter frame is sent as well.
    while (av_audio_fifo_size(fifo_.get()) >= frameSize || (flush && av_audio_fifo_size(fifo_.get()) > 0)) {
        const int count = std::min(frameSize, av_audio_fifo_size(fifo_.get()));
        AVFrame* f = frame_.get();
        int rc = av_frame_make_writable(f);
        if (rc < 0) {
            muxer_.failWith(avErrorText("Could not encode audio", rc));
            return false;
        }
        if (av_audio_fifo_read(fifo_.get(), reinterpret_cast<void**>(f->data), count) != count) {
            muxer_.failWith("Could not encode audio: the sample queue failed");
            return false;
        }
        f->nb_samples = count;
        // pts counts the samples already handed to the encoder, in the one over sample rate time
        // base.
        f->pts = samplesEncoded_;
        samplesEncoded_ += count;
        const bool ok = muxer_.encode(c, stream_, f, packet_.get());
        // The size is restored after a short final frame so that the next pass starts from full
        // frames.
        f->nb_samples = frameSize;
        if (!ok) {
            return false;
        }
    }
    if (flush) {
        // A null frame puts the encoder into draining, so the packets it still holds are written.
        return muxer_.encode(c, stream_, nullptr, packet_.get());
    }
    return true;
}
