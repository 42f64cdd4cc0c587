#include "platform/audio/audio_sample_clock.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// One step of a stream as the sound server's thread sees it.
struct Step {
    enum Kind { arrive, data, hole } kind;
    int frames;
    double now = 0;  // arrive: host time at which `frames` became readable
};

}  // namespace

TEST(AudioSampleClock, BufferTimesCountSamplesHolesIncludedAndFollowTheHostOnlyWhenPlainlyWrong) {
    constexpr int kRate = 48000;
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<double> expectedTimes;  // of the data steps, in order
    };
    const Case cases[] = {
        {"first buffer ended as it arrived, the next follows it",
         {{Step::arrive, 960, 10.0}, {Step::data, 960}, {Step::arrive, 960, 10.021}, {Step::data, 960}},
         {10.0 - 0.02, 10.0}},
        // 0.5 s the server lost: the sound after it is stamped half a second later,
        // where it belongs, not straight after the sound before the hole.
        {"a hole moves the time on by its length",
         {{Step::arrive, 960, 10.0},
          {Step::data, 960},
          {Step::arrive, 960 + 24000 + 960, 10.54},
          {Step::hole, 24000},
          {Step::data, 960},
          {Step::data, 960}},
         {9.98, 10.5, 10.52}},
        {"a hole inside one delivery",
         {{Step::arrive, 960 * 3, 10.0}, {Step::data, 960}, {Step::hole, 960}, {Step::data, 960}},
         {10.0 - 0.06, 10.0 - 0.02}},
        // Samples that went missing without a hole: the count lags the arrival by
        // more than 0.1 s and starts again from the arrival.
        {"a silent gap restarts from the arrival",
         {{Step::arrive, 960, 10.0}, {Step::data, 960}, {Step::arrive, 960, 11.0}, {Step::data, 960}},
         {9.98, 11.0 - 0.02}},
        // A source that hands over two seconds ahead keeps its count.
        {"early deliveries keep the count",
         {{Step::arrive, 96000, 10.0}, {Step::data, 96000}, {Step::arrive, 96000, 10.01}, {Step::data, 96000}},
         {8.0, 10.0}},
        {"running more than 2.5 s ahead restarts",
         {{Step::arrive, 960, 10.0},
          {Step::data, 960},
          {Step::arrive, 48000 * 4, 10.02},
          {Step::data, 48000 * 4},
          {Step::arrive, 960, 10.03},
          {Step::data, 960}},
         {9.98, 10.0, 10.03 - 0.02}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioSampleClock clock(kRate);
        std::vector<double> times;
        for (const Step& step : c.steps) {
            switch (step.kind) {
            case Step::arrive: clock.placeArrival(step.frames, step.now); break;
            case Step::data: times.push_back(clock.stamp(step.frames)); break;
            case Step::hole: clock.skip(step.frames); break;
            }
        }
        ASSERT_EQ(times.size(), c.expectedTimes.size());
        for (size_t i = 0; i < times.size(); ++i) {
            EXPECT_NEAR(times[i], c.expectedTimes[i], 1e-9) << "buffer " << i;
        }
    }
}
