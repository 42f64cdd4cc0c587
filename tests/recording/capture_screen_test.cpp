/*
 * Tests ScreenCaptureService on the X server: recording display areas and single windows, refusing
 * bad starts, stopping on a write failure, cancelling, and leaving the pointer out of the frames.
 * Each test starts a capture and polls until enough frames are written. It then stops the capture
 * and reads the movie back through the capture_media_probe helpers, so the checks cover the file
 * on disk and not only the service's counters.
 */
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
#include "../ui/qt_test_app.h"
#include "capture_media_probe.h"
#include "capture_test_window.h"
#include "platform/x11/x_display.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// ffprobe's codec name and tag for the encoding a capture chose.
std::pair<std::string, std::string> expectedCodec(const CaptureEncoding& encoding) {
    // Any codec other than HEVC is expected as H.264, so the capture's own encoding choice decides
    // which ffprobe name and tag the checks want.
    const bool hevc = encoding.codec == VideoCodec::hevc;
    return hevc ? std::pair{std::string("hevc"), std::string("hvc1")}
                : std::pair{std::string("h264"), std::string("avc1")};
}

using capture_test::firstMonitor;

// The first decoded frame must sit at time 0, and no gap may be shorter than a 60 fps frame less a
// tenth of one: 1/60 − 1/600 = 0.015 s. Longer gaps pass, so dropped frames are not caught here.
void expectFrameTimesPaced(const std::vector<double>& times, const std::string& what) {
    ASSERT_FALSE(times.empty()) << what;
    EXPECT_DOUBLE_EQ(times.front(), 0.0) << what;
    for (size_t i = 1; i < times.size(); ++i) {
        EXPECT_GE(times[i] - times[i - 1], 1.0 / 60 - 1.0 / 600) << what << " at frame " << i;
    }
}

}  // namespace

// Each case records one area and checks the file's codec, pixel format and size, its frame pacing,
// and that its frame count equals framesWritten().
TEST(ScreenCapture, RecordsDisplayAreasAsEvenSizedVideoInTheRulesCodec) {
    capture_test::TestWindow window(100, 100, 400, 300);
    ASSERT_TRUE(window.isOpen());
    const XMonitor monitor = firstMonitor();
    ASSERT_GT(monitor.width, 0);

    struct Case {
        const char* name;
        int x, y, width, height;
        int expectedWidth, expectedHeight;
    };
    // Sizes are rounded down to even by clearing the low bit: 501 & ~1 = 500 and 377 & ~1 = 376.
    const Case cases[] = {
        {"whole monitor", monitor.x, monitor.y, monitor.width, monitor.height, monitor.width & ~1, monitor.height & ~1},
        {"odd area", 50, 60, 501, 377, 500, 376},
    };
    for (const Case& c : cases) {
        // The folder is named by the parity of the requested width, so each case writes into a
        // folder of its own.
        const fs::path folder = capture_test::freshFolder(std::string("display_") + (c.width % 2 ? "odd" : "whole"));
        const fs::path file = folder / "video.mov";
        ScreenCaptureService service;
        std::atomic<int> sessionCalls{0};
        std::atomic<bool> sessionStartedBeforeCallback{true};
        // The callback counts its calls and records whether any frame had been written when it
        // ran; the later checks want exactly one call, before the first frame.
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
        ASSERT_TRUE(pollUntil([&] { return service.framesWritten() >= 5; })) << c.name;
        EXPECT_TRUE(service.sessionStarted()) << c.name;
        EXPECT_TRUE(service.sessionStartTime().has_value()) << c.name;
        auto stopped = service.stopCapture();
        ASSERT_TRUE(stopped.ok()) << c.name << ": " << stopped.error();
        EXPECT_FALSE(service.isCapturing());
        // After a stop the session's start time is cleared, while sessionStarted() stays true.
        EXPECT_FALSE(service.sessionStartTime().has_value()) << c.name;
        EXPECT_TRUE(service.sessionStarted()) << c.name;
        EXPECT_EQ(sessionCalls.load(), 1) << c.name;
        EXPECT_TRUE(sessionStartedBeforeCallback.load()) << c.name;
        // A stop on a service that is already stopped must still report success.
        EXPECT_TRUE(service.stopCapture().ok()) << c.name << ": a second stop does nothing";

        struct stat info {};
        ASSERT_EQ(stat(file.c_str(), &info), 0) << c.name;
        // Only the owner may read or write the movie.
        EXPECT_EQ(info.st_mode & 0777, 0600u) << c.name;
        const auto streams = capture_test::probeStreams(file);
        // Asking for noAudioTrack must leave the file with its video stream alone.
        ASSERT_EQ(streams.size(), 1u) << c.name << ": no audio track was asked for";
        EXPECT_EQ(streams[0].at("codec_name"), expectedCodec(service.encodingInUse()).first) << c.name;
        EXPECT_EQ(streams[0].at("codec_tag_string"), expectedCodec(service.encodingInUse()).second) << c.name;
        EXPECT_EQ(streams[0].at("pix_fmt"), "yuv420p") << c.name;
        EXPECT_EQ(std::stoi(streams[0].at("width")), c.expectedWidth) << c.name;
        EXPECT_EQ(std::stoi(streams[0].at("height")), c.expectedHeight) << c.name;
        const auto times = capture_test::videoFrameTimes(file);
        expectFrameTimesPaced(times, c.name);
        EXPECT_GE(times.size(), 5u) << c.name;
        // Every frame the service counts as written must decode from the file.
        EXPECT_EQ(static_cast<int64_t>(times.size()), service.framesWritten()) << c.name;
    }
}

// The window is 641 × 481, so the video should be 640 × 480. describeXWindow must read the
// window's size and title back before the capture starts.
TEST(ScreenCapture, RecordsAWindowThroughCompositeAtItsEvenSize) {
    capture_test::TestWindow window(300, 200, 641, 481, "Window capture test");
    ASSERT_TRUE(window.isOpen());
    XDisplay display{std::string()};
    auto info = describeXWindow(display.get(), window.id());
    ASSERT_TRUE(info.ok()) << info.error();
    EXPECT_EQ(info->width, 641);
    EXPECT_EQ(info->height, 481);
    EXPECT_EQ(info->title, "Window capture test");

    const fs::path file = capture_test::freshFolder("window") / "video.mov";
    ScreenCaptureService service;
    auto started = service.startWindowCapture(*info, file, AudioTrackSettings::noAudioTrack(), std::nullopt);
    ASSERT_TRUE(started.ok()) << started.error();
    ASSERT_TRUE(pollUntil([&] { return service.framesWritten() >= 5; }));
    ASSERT_TRUE(service.stopCapture().ok());

    const auto streams = capture_test::probeStreams(file);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].at("codec_tag_string"), expectedCodec(service.encodingInUse()).second);
    EXPECT_EQ(streams[0].at("width"), "640");
    EXPECT_EQ(streams[0].at("height"), "480");
    expectFrameTimesPaced(capture_test::videoFrameTimes(file), "window");

    // The window's left half is grey (64…191), its right half black: the frame
    // shows the window's own pixels, not whatever lies under it. The row lies
    // above the white square that travels across the right half.
    const auto grey = capture_test::greyFrame(file, 3);
    ASSERT_EQ(grey.size(), 640u * 480u);
    // Bytes are indexed row * 640 + column. Column 100 lies in the grey left half and must be
    // brighter than 50; column 630 lies in the black right half and must stay under 30.
    const int row = 40;
    EXPECT_GT(grey[row * 640 + 100], 50);
    EXPECT_LT(grey[row * 640 + 630], 30);
}

// The window lives only inside the block, so the capture loses its window while it runs.
TEST(ScreenCapture, WindowThatClosesDuringCaptureEndsTheVideoCleanly) {
    const fs::path file = capture_test::freshFolder("window_closed") / "video.mov";
    ScreenCaptureService service;
    {
        capture_test::TestWindow window(300, 200, 320, 240);
        XDisplay display{std::string()};
        auto info = describeXWindow(display.get(), window.id());
        ASSERT_TRUE(info.ok());
        ASSERT_TRUE(service.startWindowCapture(*info, file, AudioTrackSettings::noAudioTrack(), std::nullopt).ok());
        ASSERT_TRUE(pollUntil([&] { return service.framesWritten() >= 3; }));
    }
    // Samples go on arriving, without an image, once the window is gone.
    const int64_t offeredAtClose = service.framesOffered();
    ASSERT_TRUE(pollUntil([&] { return service.framesOffered() >= offeredAtClose + 10; }));
    ASSERT_TRUE(service.stopCapture().ok());
    EXPECT_EQ(capture_test::probeStreams(file).size(), 1u);
    EXPECT_FALSE(capture_test::videoFrameTimes(file).empty());
}

TEST(ScreenCapture, StartFailuresLeaveTheServiceIdle) {
    const XMonitor monitor = firstMonitor();
    const fs::path folder = capture_test::freshFolder("start_failures");
    struct Case {
        const char* name;
        ScreenContentFilter filter;
        int width, height;
        fs::path file;
        const char* messagePart;
    };
    // A window filter whose ID names no window, for the start to reject.
    ScreenContentFilter missingWindow;
    missingWindow.kind = ScreenContentFilter::Kind::window;
    missingWindow.windowID = 0x7ffffff0;
    // Each case names a substring its start error must contain, so a failure for the wrong reason
    // does not pass.
    const Case cases[] = {
        {"folder does not exist", ScreenContentFilter::forDisplay(monitor), 320, 240, folder / "missing" / "video.mov",
         "Could not create the movie file"},
        {"area outside the screen", ScreenContentFilter::forDisplay(monitor), monitor.width + 2, 240,
         folder / "video.mov", "outside"},
        {"window that does not exist", missingWindow, 320, 240, folder / "video.mov", "no longer exists"},
    };
    for (const Case& c : cases) {
        ScreenCaptureService service;
        auto started = service.startCapture(c.filter, c.width, c.height, c.file, false,
                                            AudioTrackSettings::noAudioTrack(), std::nullopt);
        ASSERT_FALSE(started.ok()) << c.name;
        EXPECT_NE(started.error().find(c.messagePart), std::string::npos) << c.name << ": " << started.error();
        EXPECT_FALSE(service.isCapturing()) << c.name;
        // A refused start must not leave a file behind.
        EXPECT_FALSE(fs::exists(c.file)) << c.name;
        EXPECT_TRUE(service.stopCapture().ok()) << c.name << ": a stop after a failed start does nothing";
    }
}

// The limit allows 8 KiB per file. SIGXFSZ is ignored so an oversized write fails with an error
// instead of killing the test process. The limit and the signal handler are restored before any
// ASSERT, because a failed ASSERT returns early and would leave them in place for later tests.
TEST(ScreenCapture, DiskFullDuringCaptureStopsItAndReportsTheError) {
    // A file-size limit stands in for a full disk: writes past it fail (EFBIG).
    struct rlimit previous {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    const auto previousSignal = signal(SIGXFSZ, SIG_IGN);
    const fs::path file = capture_test::freshFolder("disk_full") / "video.mov";
    ScreenCaptureService service;
    std::atomic<bool> failureSeen{false};
    service.onWriterFailed = [&](const std::string&) { failureSeen = true; };
    capture_test::TestWindow window(0, 0, 640, 480);
    struct rlimit limit = previous;
    limit.rlim_cur = 8 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    auto started = service.startCapture(ScreenContentFilter::forDisplay(firstMonitor()), 640, 480, file, false,
                                        AudioTrackSettings::noAudioTrack(), std::nullopt);
    // The poll's result is not checked here; failureSeen is checked after the limit has been
    // lifted.
    pollUntil([&] { return failureSeen.load(); });
    auto stopped = service.stopCapture();
    setrlimit(RLIMIT_FSIZE, &previous);
    signal(SIGXFSZ, previousSignal);

    ASSERT_TRUE(started.ok()) << started.error();
    EXPECT_TRUE(failureSeen.load()) << "after " << service.framesWritten() << " frames";
    EXPECT_FALSE(service.isCapturing());
    // A failed write must make stopCapture fail with a message, even though start succeeded.
    ASSERT_FALSE(stopped.ok()) << "a recording over a broken file is never reported as finished";
    EXPECT_FALSE(stopped.error().empty());
}

// Asking for audio output settings gives the capture an audio writer input. Cancelling must drop
// that input and delete the movie; a later stop is then a no-op.
TEST(ScreenCapture, CancelUndoesAStartedCapture) {
    const fs::path file = capture_test::freshFolder("cancel") / "video.mov";
    ScreenCaptureService service;
    ASSERT_TRUE(service
                    .startCapture(ScreenContentFilter::forDisplay(firstMonitor()), 320, 240, file, false,
                                  AudioTrackSettings::withOutputSettings({48000, 1, 64000}), std::nullopt)
                    .ok());
    EXPECT_NE(service.audioWriterInput(), nullptr);
    ASSERT_TRUE(pollUntil([&] { return service.framesWritten() >= 2; })) << "the capture is under way";
    service.cancelCapture();
    EXPECT_FALSE(service.isCapturing());
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(service.audioWriterInput(), nullptr);
    EXPECT_TRUE(service.stopCapture().ok());
}

// The window spans root pixels 700–899 × 500–699, and the pointer is warped to its centre, root
// (800, 600). The captured 100 × 100 area from (750, 550) puts the pointer at the area's centre,
// (50, 50).
TEST(ScreenCapture, PointerIsNeverDrawnIntoTheFrames) {
    // A black window with the pointer resting in its middle: any light pixel in
    // the recording would be the pointer.
    XDisplay display{std::string()};
    ASSERT_TRUE(display);
    Display* d = display.get();
    const Window window =
        XCreateSimpleWindow(d, DefaultRootWindow(d), 700, 500, 200, 200, 0, BlackPixel(d, 0), BlackPixel(d, 0));
    XMapRaised(d, window);
    XSync(d, False);
    ASSERT_TRUE(capture_test::waitUntilViewable(d, window));
    // value_or(~0ul) turns a failed pixel read into a mismatch, so the test stops unless the
    // window really shows black.
    ASSERT_EQ(capture_test::pixelAt(d, window, 100, 100).value_or(~0ul), BlackPixel(d, 0));
    XWarpPointer(d, None, window, 0, 0, 0, 0, 100, 100);
    XSync(d, False);
    Window root = 0;
    Window child = 0;
    int pointerX = 0;
    int pointerY = 0;
    int windowX = 0;
    int windowY = 0;
    unsigned mask = 0;
    XQueryPointer(d, DefaultRootWindow(d), &root, &child, &pointerX, &pointerY, &windowX, &windowY, &mask);
    // These checks stop the test if the pointer is not where the captured area expects it.
    ASSERT_EQ(pointerX, 800);
    ASSERT_EQ(pointerY, 600) << "the pointer rests inside the captured area";

    const fs::path file = capture_test::freshFolder("pointer") / "video.mov";
    ScreenCaptureService service;
    ScreenContentFilter filter = ScreenContentFilter::forDisplay(firstMonitor());
    filter.x = 750;
    filter.y = 550;
    ASSERT_TRUE(
        service.startCapture(filter, 100, 100, file, false, AudioTrackSettings::noAudioTrack(), std::nullopt).ok());
    ASSERT_TRUE(pollUntil([&] { return service.framesWritten() >= 4; }));
    ASSERT_TRUE(service.stopCapture().ok());
    XDestroyWindow(d, window);
    XSync(d, False);

    // Frame 2 is decoded as grey. A 100 × 100 frame must come back whole, and its brightest pixel
    // must stay under 40, since any light pixel would be the pointer.
    const auto grey = capture_test::greyFrame(file, 2);
    ASSERT_EQ(grey.size(), 100u * 100u);
    EXPECT_LT(*std::max_element(grey.begin(), grey.end()), 40);
}
