// The capture's codec choice: the rule over measured encoder rates, the
// measurement itself, and what the choice remembers (measurements made ahead,
// HEVC that fell behind in an earlier recording).

#include "recording/capture_codec_choice.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <future>
#include <iostream>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../support/glibc_heap_checks.h"
#include "../support/temporary_folder.h"
#include "../ui/qt_test_app.h"

namespace fs = std::filesystem;

namespace {

TEST(CaptureCodecRule, HevcOnlyWithClearHeadroomOverTheFrameRate) {
    struct Case {
        const char* name;
        EncoderSpeeds measured;
        double fps;
        bool hevcFellBehind;
        VideoCodec codec;
    };
    const Case cases[] = {
        {"idle 8 cores at 1080p60", {180, 420}, 60, false, VideoCodec::hevc},
        {"exactly the headroom", {90, 400}, 60, false, VideoCodec::hevc},
        {"just under the headroom", {89, 400}, 60, false, VideoCodec::h264},
        {"HEVC keeps up but without room to spare", {75, 250}, 60, false, VideoCodec::h264},
        {"busy 8 cores: HEVC slower than the frame rate", {45, 160}, 60, false, VideoCodec::h264},
        {"neither keeps up: H.264 costs less", {20, 55}, 60, false, VideoCodec::h264},
        {"the same rate is ample at 30 fps", {80, 200}, 30, false, VideoCodec::hevc},
        {"a small window: both fast", {900, 2000}, 60, false, VideoCodec::hevc},
        {"fast, but HEVC fell behind before", {900, 2000}, 60, true, VideoCodec::h264},
        {"HEVC could not be measured", {0, 300}, 60, false, VideoCodec::h264},
        {"nothing could be measured", {0, 0}, 60, false, VideoCodec::h264},
        {"a rate below one frame a second counts as one", {1.5, 10}, 0.2, false, VideoCodec::hevc},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CaptureEncoding encoding = chooseCaptureEncoding(c.measured, c.fps, c.hevcFellBehind);
        EXPECT_EQ(encoding, c.codec == VideoCodec::hevc ? kHevcCaptureEncoding : kH264CaptureEncoding);
    }
}

// A temporary folder of its own as TMPDIR for the test's life.
class OwnTemporaryFolder {
public:
    OwnTemporaryFolder() {
        const char* old = std::getenv("TMPDIR");
        if (old) previous_ = old;
        EXPECT_FALSE(folder_.path().empty()) << folder_.error();
        ::setenv("TMPDIR", folder_.path().c_str(), 1);
    }
    ~OwnTemporaryFolder() {
        if (previous_) ::setenv("TMPDIR", previous_->c_str(), 1);
        else ::unsetenv("TMPDIR");
    }
    const fs::path& path() const { return folder_.path(); }

private:
    TemporaryFolder folder_{"ostraval_codec_probe"};
    std::optional<std::string> previous_;
};

TEST(CaptureCodecChoice, MeasuresBothEncodersAndLeavesNoFileBehind) {
    OwnTemporaryFolder temporary;
    // An odd size: the encoders get it made even, as the capture does.
    const EncoderSpeeds speeds = measureEncoderSpeeds(641, 361, 60);
    EXPECT_GT(speeds.hevcFps, 0);
    EXPECT_GT(speeds.h264Fps, 0);
    EXPECT_TRUE(fs::is_empty(temporary.path()));
}

TEST(CaptureCodecChoice, UsesAFreshMeasurementOfTheSameSizeAndRateAndMeasuresAgainOtherwise) {
    std::atomic<int> measured{0};
    std::vector<std::string> sizes;
    CaptureCodecChoice choice([&](int width, int height, double fps, std::stop_token) {
        ++measured;
        sizes.push_back(std::to_string(width) + "x" + std::to_string(height) + "@" + std::to_string(int(fps)));
        return EncoderSpeeds{width < 1000 ? 1000.0 : 50.0, 500};
    });
    choice.measureAhead(1920, 1080, 60);
    EXPECT_EQ(choice.choose(1920, 1080, 60), kH264CaptureEncoding);
    EXPECT_EQ(measured.load(), 1) << "the measurement made ahead is used";
    EXPECT_EQ(choice.lastSpeeds(), (EncoderSpeeds{50, 500}));
    EXPECT_EQ(choice.choose(1920, 1080, 60), kH264CaptureEncoding);
    EXPECT_EQ(measured.load(), 1) << "a recording again at once measures nothing";

    EXPECT_EQ(choice.choose(800, 600, 60), kHevcCaptureEncoding);
    EXPECT_EQ(measured.load(), 2) << "another size is measured";
    EXPECT_EQ(choice.choose(800, 600, 30), kHevcCaptureEncoding);
    EXPECT_EQ(measured.load(), 3) << "another rate is measured";
    EXPECT_EQ(sizes, (std::vector<std::string>{"1920x1080@60", "800x600@60", "800x600@30"}));
}

TEST(CaptureCodecChoice, AMeasurementThatRunsTooLongGivesH264WithoutWaitingForIt) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    CaptureCodecChoice choice([released](int, int, double, std::stop_token) {
        released.wait();
        return EncoderSpeeds{10'000, 20'000};
    });
    choice.measureAhead(1920, 1080, 60);
    EXPECT_EQ(choice.choose(1920, 1080, 60), kH264CaptureEncoding);
    release.set_value();
}

TEST(CaptureCodecChoice, HevcThatFellBehindGivesH264ForTheRestOfTheRun) {
    CaptureCodecChoice choice([](int, int, double, std::stop_token) { return EncoderSpeeds{1000, 2000}; });
    EXPECT_EQ(choice.choose(1280, 720, 60), kHevcCaptureEncoding);
    choice.noteHevcFellBehind();
    EXPECT_EQ(choice.choose(1280, 720, 60), kH264CaptureEncoding);
    EXPECT_EQ(choice.choose(640, 360, 30), kH264CaptureEncoding);
}

// Stand-in measurements that run until they are told to stop, counting how many
// began and how many saw the stop. Outlives the choice that uses it.
class MeasuresUntilStopped {
public:
    CaptureCodecChoice::Measure measure() {
        return [this](int, int, double, std::stop_token stop) {
            ++started_;
            std::mutex mutex;
            std::condition_variable_any never;
            std::unique_lock lock(mutex);
            never.wait(lock, stop, [] { return false; });
            ++stopped_;
            return EncoderSpeeds{10'000, 20'000};  // would give HEVC, were it used
        };
    }
    int started() const { return started_.load(); }
    int stopped() const { return stopped_.load(); }

private:
    std::atomic<int> started_{0};
    std::atomic<int> stopped_{0};
};

TEST(CaptureCodecChoice, AMeasurementIsStoppedAtItsLimitAndItsThreadEnds) {
    MeasuresUntilStopped measurements;
    CaptureCodecChoice choice(measurements.measure(), 0.05);
    // Measured ahead and then chosen from: the choice does not wait past the
    // limit, and the measurement stops without anyone waiting for it.
    choice.measureAhead(1920, 1080, 60);
    EXPECT_EQ(choice.choose(1920, 1080, 60), kH264CaptureEncoding);
    EXPECT_TRUE(pollUntil([&] { return choice.measurementsRunning() == 0; }));
    EXPECT_EQ(measurements.stopped(), 1);
    EXPECT_EQ(choice.lastSpeeds(), (EncoderSpeeds{0, 0}));
    // Measured ahead and never chosen from (the countdown still runs): stopped all the same.
    choice.measureAhead(1280, 720, 60);
    EXPECT_TRUE(pollUntil([&] { return choice.measurementsRunning() == 0; }));
    EXPECT_EQ(measurements.started(), 2);
    EXPECT_EQ(measurements.stopped(), 2);
    // The one stopped early stands for the machine until it is stale: H.264 at
    // once, measuring nothing more.
    EXPECT_EQ(choice.choose(1280, 720, 60), kH264CaptureEncoding);
    EXPECT_EQ(measurements.started(), 2);
}

TEST(CaptureCodecChoice, AMeasurementNoLongerWantedIsStoppedAndTheLastIsStoppedWithTheChoice) {
    MeasuresUntilStopped measurements;
    {
        // A limit no test reaches: only being unwanted stops these.
        CaptureCodecChoice choice(measurements.measure(), 3600);
        choice.measureAhead(1920, 1080, 60);
        choice.abandonMeasuring();  // the countdown was cancelled
        EXPECT_TRUE(pollUntil([&] { return choice.measurementsRunning() == 0; }));
        EXPECT_EQ(measurements.stopped(), 1);

        choice.measureAhead(1920, 1080, 60);
        ASSERT_TRUE(pollUntil([&] { return measurements.started() == 2; }));
        choice.measureAhead(1920, 1080, 60);  // the same still running: left to run
        choice.measureAhead(1280, 720, 30);   // another source: the first is stopped
        ASSERT_TRUE(pollUntil([&] { return measurements.started() == 3 && measurements.stopped() == 2; }));
        EXPECT_TRUE(pollUntil([&] { return choice.measurementsRunning() == 1; }));
        choice.measureAhead(1280, 720, 30);
        EXPECT_EQ(choice.measurementsRunning(), 1);
    }
    // The choice went (as at the program's end) with a measurement running: it
    // was stopped and its thread had ended before the choice was gone.
    EXPECT_EQ(measurements.started(), 3);
    EXPECT_EQ(measurements.stopped(), 3);
}

TEST(CaptureCodecChoice, ASizeWhereHevcIsNotSafeGetsH264WithoutMeasuring) {
    MeasuresUntilStopped measurements;
    // The large size is measured until stopped; any other, were it measured,
    // would give HEVC at once.
    std::atomic<int> otherSizesMeasured{0};
    CaptureCodecChoice choice(
        [&, untilStopped = measurements.measure()](int width, int height, double fps, std::stop_token stop) {
            if (width == 1920 && height == 1080) return untilStopped(width, height, fps, stop);
            ++otherSizesMeasured;
            return EncoderSpeeds{10'000, 20'000};
        },
        3600);
    // The countdown began over a large window, which then shrank to 48 x 18.
    choice.measureAhead(1920, 1080, 60);
    ASSERT_TRUE(pollUntil([&] { return measurements.started() == 1; }));
    for (const auto& [width, height] : {std::pair{48, 18}, std::pair{16, 16}, std::pair{48, 1080}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        choice.measureAhead(width, height, 60);
        EXPECT_EQ(choice.choose(width, height, 60), kH264CaptureEncoding);
        EXPECT_EQ(choice.lastEncoding(), kH264CaptureEncoding);
        EXPECT_EQ(choice.lastSpeeds(), std::nullopt) << "nothing was measured";
    }
    EXPECT_EQ(measurements.started(), 1);
    // The measurement of the large size is no longer wanted: it was stopped.
    EXPECT_TRUE(pollUntil([&] { return choice.measurementsRunning() == 0; }));
    EXPECT_EQ(measurements.stopped(), 1);
    EXPECT_EQ(otherSizesMeasured.load(), 0) << "none of the unsafe sizes was measured";
    // The smallest safe size is measured, and HEVC may be chosen there.
    EXPECT_EQ(choice.choose(50, 16, 60), kHevcCaptureEncoding);
    EXPECT_EQ(otherSizesMeasured.load(), 1);
}

// In a process of its own, which must end normally: at the sizes where libx265 is
// not safe the encoders' measurement encodes H.264 only, at the smallest safe one
// both, and it leaves nothing behind. Under glibc's heap checks, heap damage in
// the encoder aborts it.
TEST(CaptureCodecChoice, TheMeasurementNeverEncodesHevcWhereItIsNotSafe) {
    struct Case {
        int width, height;
        bool hevc;
    };
    const Case cases[] = {{48, 18, false}, {36, 20, false}, {34, 18, false},
                          {16, 16, false}, {49, 17, false}, {51, 17, true}};
    const GlibcHeapChecks heapChecks;
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::string fault = heapChecks.missingHere().value_or("");
            if (fault.empty()) {
                // Gone before the exit, which unwinds nothing.
                OwnTemporaryFolder temporary;
                for (const Case& c : cases) {
                    const std::string at = std::to_string(c.width) + "x" + std::to_string(c.height) + ": ";
                    const EncoderSpeeds speeds = measureEncoderSpeeds(c.width, c.height, 60);
                    if (c.hevc && !(speeds.hevcFps > 0)) fault += at + "HEVC was not measured\n";
                    if (!c.hevc && speeds.hevcFps != 0) fault += at + "HEVC was measured\n";
                    if (!(speeds.h264Fps > 0)) fault += at + "H.264 was not measured\n";
                    if (!c.hevc) {
                        CaptureCodecChoice choice;
                        if (choice.choose(c.width, c.height, 60) != kH264CaptureEncoding) fault += at + "not H.264\n";
                    }
                    if (!fs::is_empty(temporary.path())) fault += at + "files left behind\n";
                }
            }
            std::cerr << fault;
            std::exit(fault.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    if (!heapChecks.on()) GTEST_SKIP() << "only the codecs were checked: " << heapChecks.reason();
}

TEST(CaptureCodecChoice, AMeasurementOfTheEncodersStopsMidwayWhenAskedAndLeavesNoFileBehind) {
    OwnTemporaryFolder temporary;
    // 4K, so that the encoders are still busy when the stop comes.
    std::stop_source stop;
    std::promise<EncoderSpeeds> result;
    std::future<EncoderSpeeds> speeds = result.get_future();
    std::jthread measuring([&] { result.set_value(measureEncoderSpeeds(3840, 2160, 60, stop.get_token())); });
    // The first probe file appears once the HEVC encoder is open.
    const auto probing = [&] {
        for (const auto& entry : fs::recursive_directory_iterator(temporary.path())) {
            if (entry.path().filename() == "probe.mov") return true;
        }
        return false;
    };
    ASSERT_TRUE(pollUntil(probing));
    const auto asked = std::chrono::steady_clock::now();
    stop.request_stop();
    ASSERT_EQ(speeds.wait_for(kTestWaitDeadline), std::future_status::ready);
    std::printf("the measurement ended %.0f ms after the stop\n",
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - asked).count());
    EXPECT_EQ(speeds.get(), (EncoderSpeeds{0, 0}));
    measuring.join();
    EXPECT_TRUE(fs::is_empty(temporary.path()));
}

}  // namespace
