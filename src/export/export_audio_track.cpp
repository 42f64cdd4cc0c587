/*
 * Reads the recording's decoded audio in source order and hands each kept slice to the writer at
 * its output time. pump drives the reading; place trims every buffer against the plan's keep
 * ranges. exhausted_ is set at the reader's end, on a read failure, or once a buffer starts at or
 * past the last range's end, and pump then reads nothing more.
 */
#include "export/export_audio_track.h"

#include <algorithm>
#include <cmath>

ExportAudioTrack::ExportAudioTrack(std::unique_ptr<MediaReader> reader, MediaWriter& writer, int input,
                                   const ExportPlan& plan, int fps)
    : reader_(std::move(reader)), writer_(writer), input_(input), plan_(plan), fps_(fps) {}

void ExportAudioTrack::pump(std::optional<double> untilSource, int maxBuffers) {
    int count = 0;
    while (!exhausted_) {
        auto buffer = reader_->readAudio();
        if (!buffer) {
            exhausted_ = true;
            // A null buffer with no reader error is the plain end of the audio.
            if (const auto failure = reader_->error()) {
                error_ = ExportError::platform(failure->message);
            }
            return;
        }
        place(*buffer);
        ++count;
        if (maxBuffers > 0 && count >= maxBuffers) {
            return;
        }
        // Checked after placing, so the buffer that reaches untilSource is itself written.
        if (untilSource && buffer->ptsSeconds >= *untilSource) {
            return;
        }
    }
}

// Cuts the buffer to each keep range it touches and lays each piece at its
// range's place on the output clock.
void ExportAudioTrack::place(const DecodedAudio& buffer) {
    const double rate = buffer.sampleRateHz;
    const double t0 = buffer.ptsSeconds;
    const double t1 = t0 + buffer.durationSeconds();
    if (plan_.ranges.empty() || t0 >= plan_.ranges.back().range.end) {
        exhausted_ = true;  // past the last kept second: nothing more to read
        return;
    }
    for (const ExportRangePlan& r : plan_.ranges) {
        const double from = std::max(t0, r.range.start);
        const double to = std::min(t1, r.range.end);
        if (!(from < to)) {
            continue;
        }
        // Frame offsets within the buffer: at 48000 Hz, t0 = 10 s and a range starting at 10.5 s
        // give a = llround(0.5 × 48000) = 24000, clamped to frameCount.
        const int64_t a = std::clamp<int64_t>(std::llround((from - t0) * rate), 0, buffer.frameCount);
        const int64_t b = std::clamp<int64_t>(std::llround((to - t0) * rate), 0, buffer.frameCount);
        // Rounding can shrink a very short overlap to no frames at all.
        if (b <= a) {
            continue;
        }
        // The range's audio starts with its first frame.
        const double outputStart = framePresentationTime(r.firstFrame, fps_) + (from - r.range.start);
        // Samples are interleaved, so frame a begins a × channelCount floats in.
        writer_.appendAudioSamples(input_, buffer.samples.data() + a * buffer.channelCount, static_cast<int>(b - a),
                                   AudioSampleFormat::float32, buffer.sampleRateHz, buffer.channelCount, outputStart);
    }
}
