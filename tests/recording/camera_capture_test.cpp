/*
 * Tests the camera capture service in five groups: its choice of a camera format; a recording from
 * a generated source to a mirrored H.264 file; its routing of microphone buffers into a screen
 * recording's sound track; its cleanup after a failed start; and its camera and microphone lists.
 * start takes a frame source, a file, an optional microphone, a shared sound track, an accepted
 * bit depth and a screen-started predicate; tests with no microphone pass std::nullopt, nullptr, 0
 * and nullptr. A stop is expected to succeed whether or not a start came before it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/camera/generated_frame_source.h"
#include "platform/host_clock.h"
#include "recording/camera_capture_service.h"
#include "recording/screen_capture_service.h"
// Xlib's macros must follow the Qt headers above.
#include "audio_buffer_fixture.h"
#include "capture_media_probe.h"
#include "../ui/qt_test_app.h"
#include "platform/x11/x_display.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Reports a 640 × 480 size, but every start fails with a busy-device message, so no frame is ever
// delivered.
class FailingSource : public CameraFrameSource {
public:
    int width() const override { return 640; }
    int height() const override { return 480; }
    Result<void, std::string> start(Handler) override {
        return fail(std::string("Could not start the camera: Device or resource busy"));
    }
    void stop() override {}
};

}  // namespace

TEST(CameraCapture, FormatNearestTheMediumSizeIsChosen) {
    using F = CameraPixelFormat;
    struct Case {
        const char* name;
        std::vector<CameraFormatOption> offered;
        std::optional<CameraFormatOption> chosen;
    };
    // Trace of the rule as these cases fix it. At exactly 640 × 480, YUYV wins over MJPEG.
    // Otherwise the pixel count nearest 307200 wins: 800 × 600 is 172800 away, 160 × 120 is 288000
    // away, and 1920 × 1080 is 1766400 away. A compressed format is taken when only it is nearest:
    // 640 × 360 is 76800 away. A zero size or an empty list gives nothing.
    const Case cases[] = {
        {"exact size, uncompressed first",
         {{F::mjpeg, 1280, 720}, {F::mjpeg, 640, 480}, {F::yuyv, 640, 480}, {F::yuyv, 320, 240}},
         CameraFormatOption{F::yuyv, 640, 480}},
        {"nearest by pixel count",
         {{F::yuyv, 1920, 1080}, {F::yuyv, 800, 600}, {F::yuyv, 160, 120}},
         CameraFormatOption{F::yuyv, 800, 600}},
        {"compressed when only it has the size",
         {{F::yuyv, 1920, 1080}, {F::mjpeg, 640, 360}},
         CameraFormatOption{F::mjpeg, 640, 360}},
        {"nothing usable", {{F::yuyv, 0, 0}}, std::nullopt},
        {"nothing offered", {}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(chooseCameraFormat(c.offered), c.chosen) << c.name;
}

TEST(CameraCapture, GeneratedCameraIsRecordedMirroredAsH264) {
    // Each pixel format writes into its own folder.
    for (const CameraPixelFormat format : {CameraPixelFormat::yuyv, CameraPixelFormat::mjpeg}) {
        const char* name = format == CameraPixelFormat::yuyv ? "yuyv" : "mjpeg";
        const fs::path file = capture_test::freshFolder(std::string("camera_") + name) / "camera.mov";
        CameraCaptureService service;
        // Taken before the start, so it bounds the host time of the first sample from below.
        const double before = hostTimeSeconds();
        auto started = service.start(std::make_unique<GeneratedFrameSource>(640, 480, format), file, std::nullopt,
                                     nullptr, 0, nullptr);
        ASSERT_TRUE(started.ok()) << name << ": " << started.error();
        EXPECT_TRUE(service.isCapturing()) << name;
        // Waits for 12 written frames, enough for the checks below that want at least 10 frame
        // times and frame 2.
        ASSERT_TRUE(pollUntil([&] { return service.framesWritten() >= 12; })) << name;
        ASSERT_TRUE(service.stop().ok()) << name;
        EXPECT_FALSE(service.isCapturing()) << name;
        // Stop twice: the second call must also succeed.
        EXPECT_TRUE(service.stop().ok()) << name << ": a second stop does nothing";
        ASSERT_TRUE(service.firstSampleHostTime().has_value()) << name;
        EXPECT_GE(*service.firstSampleHostTime(), before) << name;
        EXPECT_FALSE(service.hasAudio()) << name << ": no microphone, no audio";

        struct stat info {};
        ASSERT_EQ(stat(file.c_str(), &info), 0) << name;
        // Only the owner may read and write the recording.
        EXPECT_EQ(info.st_mode & 0777, 0600u) << name;
        const auto streams = capture_test::probeStreams(file);
        ASSERT_EQ(streams.size(), 1u) << name;
        EXPECT_EQ(streams[0].at("codec_name"), "h264") << name;
        EXPECT_EQ(streams[0].at("width"), "640") << name;
        EXPECT_EQ(streams[0].at("height"), "480") << name;
        const auto times = capture_test::videoFrameTimes(file);
        ASSERT_GE(times.size(), 10u) << name;
        // Frame times are counted from the first sample, so the first is 0.
        EXPECT_DOUBLE_EQ(times.front(), 0.0) << name;

        // The source's white band is at its left edge; the recording shows it at the right.
        const auto grey = capture_test::greyFrame(file, 2);
        ASSERT_EQ(grey.size(), 640u * 480u) << name;
        const size_t row = 240 * 640;
        EXPECT_LT(grey[row + 20], 60) << name << ": left edge";
        EXPECT_GT(grey[row + 620], 200) << name << ": right edge";
    }
}

TEST(CameraCapture, MicrophoneBuffersReachTheScreenTrackOnlyWhenAccepted) {
    const fs::path folder = capture_test::freshFolder("camera_microphone");
    auto created = MediaWriter::create(folder / "video.mov", MediaFileType::quickTimeMovie);
    ASSERT_TRUE(created.ok());
    // One screen writer and track serve every case, so each case's buffer goes into the same sound
    // track.
    std::shared_ptr<MediaWriter> screenWriter = std::move(created.value());
    const AudioInputSettings settings{48000, 1, 64000};
    auto input = screenWriter->addAudioInput(settings);
    ASSERT_TRUE(input.ok());
    ASSERT_TRUE(screenWriter->startWriting().ok());
    auto track = std::make_shared<AudioWriterInput>(screenWriter, input.value(), settings);

    struct Case {
        const char* name;
        uint32_t stableBits;
        bool screenStarted;
        uint32_t bufferBits;
        bool appended;
    };
    // A stable depth of 0 accepts any depth. Without the screen's first frame, nothing is appended
    // whatever the depth.
    const Case cases[] = {
        {"before the screen's first frame", 0, false, 32, false},
        {"any depth accepted", 0, true, 16, true},
        {"accepted depth", 32, true, 32, true},
        {"another depth", 32, true, 16, false},
    };
    double pts = 0;
    for (const Case& c : cases) {
        std::atomic<bool> screenStarted{c.screenStarted};
        CameraCaptureService camera;
        // A microphone the session cannot open is left out without a word; the
        // test hands buffers to the audio delegate entry itself.
        ASSERT_TRUE(camera
                        .start(std::make_unique<GeneratedFrameSource>(320, 240, CameraPixelFormat::yuyv),
                               folder / (std::string(c.name) + ".mov"), MicrophoneDevice{"no-such-source", ""}, track,
                               c.stableBits, [&] { return screenStarted.load(); })
                        .ok())
            << c.name;
        // The session is started before the buffer is handed over, so an accepted buffer has a
        // session to go into.
        if (c.screenStarted) screenWriter->startSession(0);
        // The prefix += gives the first buffer 0.01 s and each later one 10 ms more, so times keep
        // rising on the shared track.
        camera.captureAudioOutput(capture_test::bufferOfDepth(c.bufferBits, pts += 0.01));
        camera.syncWithQueue();
        ASSERT_TRUE(camera.stop().ok()) << c.name;
        // Each case has a new camera service, so hasAudio reports only that case's one buffer.
        EXPECT_EQ(camera.hasAudio(), c.appended) << c.name;
    }
    EXPECT_TRUE(screenWriter->finishWriting().ok());
}

TEST(CameraCapture, FailedStartLeavesNothingAndTheScreenCaptureCanBeUndone) {
    XDisplay display{std::string()};
    auto monitors = listXMonitors(display.get());
    ASSERT_TRUE(monitors.ok() && !monitors->empty());
    const fs::path folder = capture_test::freshFolder("camera_failure");

    // A screen capture runs first, so the cancel at the end can be checked after the camera's
    // failures.
    ScreenCaptureService screen;
    ASSERT_TRUE(screen
                    .startCapture(ScreenContentFilter::forDisplay(monitors->front()), 320, 240, folder / "video.mov",
                                  false, AudioTrackSettings::noAudioTrack(), std::nullopt)
                    .ok());
    struct Case {
        const char* name;
        std::unique_ptr<CameraFrameSource> source;
        fs::path file;
        const char* message;
    };
    // Not const: the loop moves each source out of its case.
    Case cases[] = {
        {"camera busy", std::make_unique<FailingSource>(), folder / "camera.mov", "Device or resource busy"},
        {"unwritable place", std::make_unique<GeneratedFrameSource>(320, 240, CameraPixelFormat::yuyv),
         folder / "missing" / "camera.mov", "Could not create the movie file"},
        {"no source", nullptr, folder / "camera.mov", "Cannot add camera input."},
    };
    for (Case& c : cases) {
        CameraCaptureService camera;
        // In "no source" this moves a null pointer, which start must refuse with its own message.
        auto started = camera.start(std::move(c.source), c.file, std::nullopt, nullptr, 0, nullptr);
        ASSERT_FALSE(started.ok()) << c.name;
        EXPECT_NE(started.error().find(c.message), std::string::npos) << c.name << ": " << started.error();
        EXPECT_FALSE(camera.isCapturing()) << c.name;
        // A failed start leaves no movie file, even when the folder for it does not exist.
        EXPECT_FALSE(fs::exists(c.file)) << c.name;
        EXPECT_TRUE(camera.stop().ok()) << c.name << ": a stop without a start does nothing";
    }
    // What the recording controller does when its camera fails: undo the screen.
    screen.cancelCapture();
    EXPECT_FALSE(screen.isCapturing());
    EXPECT_FALSE(fs::exists(folder / "video.mov"));
}

TEST(CameraCapture, DeviceListsHoldOnlyCaptureNodesAndRealMicrophones) {
    for (const CameraDevice& camera : CameraCaptureService::availableCameras()) {
        // Each listed camera has a path that begins with /dev/video and must open.
        EXPECT_EQ(camera.path.rfind("/dev/video", 0), 0u) << camera.path;
        EXPECT_TRUE(canOpenCamera(camera.path)) << camera.path;
    }
    // Without camera nodes there is nothing to refuse.
    if (CameraCaptureService::availableCameras().empty() && !fs::exists("/dev/video0")) {
        EXPECT_TRUE(CameraCaptureService::requestCameraAccess());
    }
    // The fixture folder holds only ordinary files, and none of them counts as a camera.
    EXPECT_TRUE(listV4L2Cameras(OSTRAVAL_TEST_FIXTURES).empty()) << "ordinary files are not cameras";
    // Microphones are listed only when access is granted, and none may be an output's monitor.
    if (CameraCaptureService::requestMicrophoneAccess()) {
        for (const MicrophoneDevice& microphone : CameraCaptureService::availableMicrophones()) {
            EXPECT_EQ(microphone.name.find(".monitor"), std::string::npos) << microphone.name;
        }
    }
}
