// The clock of a recorded sound stream: each buffer's time is the samples counted
// since the first buffer, whose end was its arrival on the host clock, and a hole
// the server reports moves the count on by its length. The count is set again
// from the arrival time only when it is plainly wrong. Used by one thread.
#pragma once

#include <cstdint>

class AudioSampleClock {
public:
    explicit AudioSampleClock(int sampleRateHz) : sampleRateHz_(sampleRateHz) {}

    // `frameCount` samples (per channel) became readable at host time `now`.
    // Keeps the count unless samples went missing (it lags behind the arrival by
    // more than kGapToleranceSeconds) or it runs further ahead than any source
    // delivers early (kMaximumLeadSeconds: some hand over seconds at a time).
    void placeArrival(int frameCount, double now);
    // The time of the next `frameCount` samples, which it then counts.
    double stamp(int frameCount);
    // `frameCount` samples the server left out (a hole): time runs on over them.
    void skip(int frameCount);

    static constexpr double kGapToleranceSeconds = 0.1;
    static constexpr double kMaximumLeadSeconds = 2.5;

private:
    int sampleRateHz_;
    double timelineStart_ = 0;
    int64_t framesSinceStart_ = -1;  // none counted yet
};
