/*
 * Times sound buffers by counting samples from an anchor on the host clock; placeArrival moves the
 * anchor only when the count strays, and stamp and skip advance the count.
 */
#include "platform/audio/audio_sample_clock.h"

void AudioSampleClock::placeArrival(int frameCount, double now) {
    if (sampleRateHz_ <= 0) return;
    const double rate = sampleRateHz_;
    const double arrivalStart = now - frameCount / rate;
    if (framesSinceStart_ >= 0) {
        const double counted = timelineStart_ + static_cast<double>(framesSinceStart_) / rate;
        // Example at 48000 Hz: count at 10.0 s, 480 frames arriving at 10.05 (start 10.04): kept,
        // since 10.0 is at least 9.94 and at most 12.55.
        if (counted >= arrivalStart - kGapToleranceSeconds && counted <= now + kMaximumLeadSeconds) return;
    }
    timelineStart_ = arrivalStart;
    framesSinceStart_ = 0;
}

double AudioSampleClock::stamp(int frameCount) {
    if (framesSinceStart_ < 0) framesSinceStart_ = 0;
    const double time =
        sampleRateHz_ > 0 ? timelineStart_ + static_cast<double>(framesSinceStart_) / sampleRateHz_ : timelineStart_;
    framesSinceStart_ += frameCount;
    return time;
}

void AudioSampleClock::skip(int frameCount) {
    if (framesSinceStart_ < 0) framesSinceStart_ = 0;
    framesSinceStart_ += frameCount;
}
