#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "recording/screen_capture_service.h"
// Xlib's macros (Status, None, …) must come after the Qt headers above.
#include "capture_media_probe.h"
#include "capture_test_window.h"
#include "platform/x11/x_display.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

fs::path freshFolder(const std::string& name) {
    const fs::path folder = fs::path(OSTRAVAL_BUILD_DIR) / "capture_test_output" / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

XMonitor firstMonitor() {
    XDisplay display{std::string()};
    auto monitors = listXMonitors(display.get());
    return monitors && !monitors->empty() ? monitors->front() : XMonitor{};
}

void expectFrameTimesPaced(const std::vector<double>& times, const std::string& what) {
    ASSERT_FALSE(times.empty()) << what;
    EXPECT_DOUBLE_EQ(times.front(), 0.0) << what;
    for (size_t i = 1; i < times.size(); ++i) {
        EXPECT_GE(times[i] - times[i - 1], 1.0 / 60 - 1.0 / 600) << what << " at frame " << i;
    }
}

}  // namespace

TEST(ScreenCapture, RecordsDisplayAreasAsEvenSizedHevc) {
    capture_test::TestWindow window(100, 100, 400, 300);
    ASSERT_TRUE(window.isOpen());
    const XMonitor monitor = firstMonitor();
    ASSERT_GT(monitor.width, 0);

    struct Case {
        const char* name;
        int x, y, width, height;
        int expectedWidth, expectedHeight;
    };
    const Case cases[] = {
        {"whole monitor", monitor.x, monitor.y, monitor.width, monitor.height, monitor.width & ~1, monitor.height & ~1},
        {"odd area", 50, 60, 501, 377, 500, 376},
    };
    for (const Case& c : cases) {
        const fs::path folder = freshFolder(std::string("display_") + (c.width % 2 ? "odd" : "whole"));
        const fs::path file = folder / "video.mov";
        ScreenCaptureService service;
        std::atomic<int> sessionCalls{0};
        std::atomic<bool> sessionStartedBeforeCallback{true};
        service.onSessionStarted = [&] {
            ++sessionCalls;
            if (service.framesWritten() != 0) sessionStartedBeforeCallback = false;
        };
        ScreenContentFilter filter = ScreenContentFilter::forDisplay(monitor);
        filter.x = c.x;
        filter.y = c.y;
        auto started = service.startCapture(filter, c.width, c.height, file, false, AudioTrackSettings::noAudioTrack(),
                                            std::nullopt);
        ASSERT_TRUE(started.ok()) << c.name << ": " << started.error();
        EXPECT_TRUE(service.isCapturing());
        EXPECT_EQ(service.audioWriterInput(), nullptr) << c.name;
        std::this_thread::sleep_for(1500ms);
        EXPECT_TRUE(service.sessionStarted()) << c.name;
        EXPECT_TRUE(service.sessionStartTime().has_value()) << c.name;
        auto stopped = service.stopCapture();
        ASSERT_TRUE(stopped.ok()) << c.name << ": " << stopped.error();
        EXPECT_FALSE(service.isCapturing());
        EXPECT_FALSE(service.sessionStartTime().has_value()) << c.name;
        EXPECT_TRUE(service.sessionStarted()) << c.name;
        EXPECT_EQ(sessionCalls.load(), 1) << c.name;
        EXPECT_TRUE(sessionStartedBeforeCallback.load()) << c.name;
        EXPECT_TRUE(service.stopCapture().ok()) << c.name << ": a second stop does nothing";

        struct stat info{};
        ASSERT_EQ(stat(file.c_str(), &info), 0) << c.name;
        EXPECT_EQ(info.st_mode & 0777, 0600u) << c.name;
        const auto streams = capture_test::probeStreams(file);
        ASSERT_EQ(streams.size(), 1u) << c.name << ": no audio track was asked for";
        EXPECT_EQ(streams[0].at("codec_name"), "hevc") << c.name;
        EXPECT_EQ(streams[0].at("codec_tag_string"), "hvc1") << c.name;
        EXPECT_EQ(streams[0].at("pix_fmt"), "yuv420p") << c.name;
        EXPECT_EQ(std::stoi(streams[0].at("width")), c.expectedWidth) << c.name;
        EXPECT_EQ(std::stoi(streams[0].at("height")), c.expectedHeight) << c.name;
        const auto times = capture_test::videoFrameTimes(file);
        expectFrameTimesPaced(times, c.name);
        EXPECT_GE(times.size(), 5u) << c.name;
        EXPECT_EQ(static_cast<int64_t>(times.size()), service.framesWritten()) << c.name;
    }
}
