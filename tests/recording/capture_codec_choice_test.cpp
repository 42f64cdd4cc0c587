// The capture's codec choice: the rule over measured encoder rates, the
// measurement itself, and what the choice remembers (measurements made ahead,
// HEVC that fell behind in an earlier recording).

#include "recording/capture_codec_choice.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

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
        folder_ = fs::temp_directory_path() / ("ostraval_codec_probe_" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        ::setenv("TMPDIR", folder_.c_str(), 1);
    }
    ~OwnTemporaryFolder() {
        if (previous_) ::setenv("TMPDIR", previous_->c_str(), 1);
        else ::unsetenv("TMPDIR");
        fs::remove_all(folder_);
    }
    const fs::path& path() const { return folder_; }

private:
    fs::path folder_;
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
    CaptureCodecChoice choice([&](int width, int height, double fps) {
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
    CaptureCodecChoice choice([released](int, int, double) {
        released.wait();
        return EncoderSpeeds{10'000, 20'000};
    });
    choice.measureAhead(1920, 1080, 60);
    EXPECT_EQ(choice.choose(1920, 1080, 60), kH264CaptureEncoding);
    release.set_value();
}

TEST(CaptureCodecChoice, HevcThatFellBehindGivesH264ForTheRestOfTheRun) {
    CaptureCodecChoice choice([](int, int, double) { return EncoderSpeeds{1000, 2000}; });
    EXPECT_EQ(choice.choose(1280, 720, 60), kHevcCaptureEncoding);
    choice.noteHevcFellBehind();
    EXPECT_EQ(choice.choose(1280, 720, 60), kH264CaptureEncoding);
    EXPECT_EQ(choice.choose(640, 360, 30), kH264CaptureEncoding);
}

}  // namespace
