// Recordings with the measured codec choice on a busy machine: a recording made
// while half the CPUs are kept busy holds its frames, and HEVC that drops frames
// in a recording's first seconds makes the next recording H.264.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "platform/usable_cpu_count.h"
#include "recording/capture_codec_choice.h"
#include "recording/screen_capture_service.h"
// Xlib's macros (Status, None, …) must come after the Qt headers above.
#include "../support/cpu_load.h"
#include "../ui/qt_test_app.h"
#include "capture_media_probe.h"
#include "capture_test_window.h"
#include "platform/x11/x_display.h"

namespace fs = std::filesystem;

namespace {

using capture_test::firstMonitor;

// Starts a capture of the area (x, y, width, height) of the first monitor.
Result<void, std::string> startArea(ScreenCaptureService& service, int x, int y, int width, int height,
                                    const fs::path& file) {
    ScreenContentFilter filter = ScreenContentFilter::forDisplay(firstMonitor());
    filter.x = x;
    filter.y = y;
    return service.startCapture(filter, width, height, file, false, AudioTrackSettings::noAudioTrack(), std::nullopt);
}

// The area is smaller than 1080p so that the sanitizer build's own code (the
// grab and the colour conversion) keeps up; record_bench --load shows 1080p60.
// What the codec choice answers for is the encoder keeping up with the frames
// the capture hands it: a machine busier than the load made here (other
// programs, a build) also leaves the capture itself no CPU now and then, and
// the frames grabbed meanwhile are lost before they reach the encoder, whatever
// its codec. A codec that cannot keep up fills the encoder's quarter second of
// frames for good and loses a quarter of them and more (the figures beside the
// codec rule); the encoder losing a tenth means the choice was wrong.
TEST(CaptureCodecUnderLoad, RecordingWhileHalfTheCpusAreBusyHoldsItsFrames) {
    capture_test::TestWindow window(0, 0, 320, 180);
    ASSERT_TRUE(window.isOpen());
    CpuLoad load(std::max(1, usableCpuCount() / 2));

    CaptureCodecChoice choice;  // measures with the load running
    ScreenCaptureService service;
    service.codecChoice = &choice;
    const fs::path file = capture_test::freshFolder("codec_under_load") / "video.mov";
    auto started = startArea(service, 0, 0, 320, 180, file);
    ASSERT_TRUE(started.ok()) << started.error();
    // Three seconds of frames, past the encoder's start.
    ASSERT_TRUE(pollUntil([&] { return service.framesOffered() >= 180; }));
    ASSERT_TRUE(service.stopCapture().ok());
    load.stop();

    ASSERT_TRUE(choice.lastSpeeds().has_value());
    const std::string measured = "HEVC " + std::to_string(choice.lastSpeeds()->hevcFps) + " fps, H.264 " +
                                 std::to_string(choice.lastSpeeds()->h264Fps) + " fps measured";
    EXPECT_EQ(service.encodingInUse(), choice.lastEncoding()) << measured;
    const int64_t lostBeforeEncoder = service.framesDroppedBeforeQueue();
    const int64_t reachedEncoder = service.framesOffered() - lostBeforeEncoder;
    const int64_t refusedByEncoder = service.framesDropped() - lostBeforeEncoder;
    EXPECT_LE(refusedByEncoder * 10, reachedEncoder)
        << refusedByEncoder << " of the " << reachedEncoder << " frames that reached the "
        << (service.encodingInUse().codec == VideoCodec::hevc ? "HEVC" : "H.264") << " encoder were dropped ("
        << lostBeforeEncoder << " lost before it); " << measured
        << (choice.hevcFellBehind() ? "; HEVC fell behind" : "");
    EXPECT_EQ(static_cast<int64_t>(capture_test::videoFrameTimes(file).size()), service.framesWritten());
}

TEST(CaptureCodecUnderLoad, HevcThatDropsFramesEarlyMakesTheNextRecordingH264) {
    capture_test::TestWindow window(0, 0, 1280, 720);
    ASSERT_TRUE(window.isOpen());
    // Measurements that would always choose HEVC.
    CaptureCodecChoice choice([](int, int, double, std::stop_token) { return EncoderSpeeds{10'000, 20'000}; });
    const fs::path folder = capture_test::freshFolder("codec_fell_behind");
    {
        // The slowest HEVC preset cannot keep up with 720p at 60 frames a second.
        ScreenCaptureService service;
        service.codecChoice = &choice;
        service.encoding = CaptureEncoding{VideoCodec::hevc, "veryslow"};
        ASSERT_TRUE(startArea(service, 0, 0, 1280, 720, folder / "slow.mov").ok());
        ASSERT_TRUE(pollUntil([&] { return choice.hevcFellBehind(); }))
            << service.framesDropped() << " of " << service.framesOffered() << " frames dropped";
        EXPECT_GE(service.framesDropped(), ScreenCaptureService::kEarlyDrops);
        ASSERT_TRUE(service.stopCapture().ok());
    }
    {
        ScreenCaptureService service;
        service.codecChoice = &choice;
        ASSERT_TRUE(startArea(service, 0, 0, 320, 240, folder / "next.mov").ok());
        ASSERT_TRUE(pollUntil([&] { return service.framesWritten() >= 5; }));
        ASSERT_TRUE(service.stopCapture().ok());
        EXPECT_EQ(service.encodingInUse(), kH264CaptureEncoding);
        const auto streams = capture_test::probeStreams(folder / "next.mov");
        ASSERT_EQ(streams.size(), 1u);
        EXPECT_EQ(streams[0].at("codec_name"), "h264");
    }
}

}  // namespace
