#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/camera/generated_frame_source.h"
#include "platform/host_clock.h"
#include "recording/camera_capture_service.h"
#include "recording/audio_capture_service.h"
#include "recording/screen_capture_service.h"
#include "../ui/qt_test_app.h"
// Xlib's macros must follow the Qt headers above.
#include "audio_buffer_fixture.h"
#include "capture_media_probe.h"
#include "capture_test_window.h"
#include "platform/x11/x_display.h"

namespace fs = std::filesystem;

namespace {

using capture_test::firstMonitor;

// What the second recording on a service shows; a clean start gives the defaults
// but for the times, which must be its own.
struct SecondRun {
    bool started = false;
    std::string stopError;         // empty: stopped cleanly
    double startHostTime = 0;      // host time just before the second start
    double sessionHostTime = NAN;  // when the service says its session started (NaN: none)
    double firstFrameTime = NAN;   // of the second file (NaN: no video file)
    bool carriedAudio = true;      // the service reports audio the second run never had
    int sessionCallbacks = 0;
};

struct NoSession : AudioCaptureSession {};

// A file-size limit stands in for a full disk while it lives: writes past it fail.
class DiskFull {
public:
    DiskFull() {
        getrlimit(RLIMIT_FSIZE, &previous_);
        previousSignal_ = signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = previous_;
        limit.rlim_cur = 8 * 1024;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~DiskFull() {
        setrlimit(RLIMIT_FSIZE, &previous_);
        signal(SIGXFSZ, previousSignal_);
    }

private:
    struct rlimit previous_ {};
    sighandler_t previousSignal_ = nullptr;
};

// Screen: the first recording starts its session and then fails (disk full).
SecondRun screenTwice(const fs::path& folder) {
    capture_test::TestWindow window(0, 0, 320, 240);
    ScreenCaptureService service;
    const ScreenContentFilter filter = ScreenContentFilter::forDisplay(firstMonitor());
    {
        std::atomic<bool> failed{false};
        service.onWriterFailed = [&](const std::string&) { failed = true; };
        DiskFull full;
        EXPECT_TRUE(service
                        .startCapture(filter, 320, 240, folder / "first.mov", false, AudioTrackSettings::noAudioTrack(),
                                      std::nullopt)
                        .ok());
        EXPECT_TRUE(pollUntil([&] { return failed.load(); })) << "the first run never failed";
        EXPECT_FALSE(service.stopCapture().ok());
    }
    EXPECT_TRUE(service.sessionStarted());
    SecondRun run;
    std::atomic<int> callbacks{0};
    service.onSessionStarted = [&] { ++callbacks; };
    run.startHostTime = hostTimeSeconds();
    const fs::path file = folder / "second.mov";
    run.started = service
                      .startCapture(filter, 320, 240, file, false,
                                    AudioTrackSettings::withOutputSettings({48000, 1, 64000}), std::nullopt)
                      .ok();
    if (!run.started) return run;
    EXPECT_TRUE(pollUntil([&] { return service.framesWritten() >= 5; }));
    if (auto t = service.sessionStartTime()) run.sessionHostTime = *t;
    auto stopped = service.stopCapture();
    run.stopError = stopped.ok() ? std::string() : stopped.error();
    run.firstFrameTime =
        capture_test::videoFrameTimes(file).empty() ? NAN : capture_test::videoFrameTimes(file).front();
    run.carriedAudio = service.hasAudio();
    run.sessionCallbacks = callbacks.load();
    return run;
}

// Camera: the first recording feeds the screen's track from the microphone.
SecondRun cameraTwice(const fs::path& folder) {
    auto created = MediaWriter::create(folder / "screen.mov", MediaFileType::quickTimeMovie);
    EXPECT_TRUE(created.ok());
    std::shared_ptr<MediaWriter> screenWriter = std::move(created.value());
    const AudioInputSettings settings{48000, 1, 64000};
    auto input = screenWriter->addAudioInput(settings);
    EXPECT_TRUE(input.ok() && screenWriter->startWriting().ok());
    screenWriter->startSession(0);
    auto track = std::make_shared<AudioWriterInput>(screenWriter, input.value(), settings);

    CameraCaptureService service;
    EXPECT_TRUE(service
                    .start(std::make_unique<GeneratedFrameSource>(320, 240, CameraPixelFormat::yuyv),
                           folder / "first.mov", MicrophoneDevice{"no-such-source", ""}, track, 0, [] { return true; })
                    .ok());
    EXPECT_TRUE(pollUntil([&] { return service.framesWritten() >= 3; }));
    service.captureAudioOutput(capture_test::bufferOfDepth(32, 0.01));
    service.syncWithQueue();
    EXPECT_TRUE(service.hasAudio()) << "the first run appended audio";
    EXPECT_TRUE(service.stop().ok());
    EXPECT_TRUE(screenWriter->finishWriting().ok());

    SecondRun run;
    run.startHostTime = hostTimeSeconds();
    const fs::path file = folder / "second.mov";
    run.started = service
                      .start(std::make_unique<GeneratedFrameSource>(320, 240, CameraPixelFormat::yuyv), file,
                             std::nullopt, nullptr, 0, nullptr)
                      .ok();
    if (!run.started) return run;
    EXPECT_TRUE(pollUntil([&] { return service.framesWritten() >= 5; }));
    if (auto t = service.firstSampleHostTime()) run.sessionHostTime = *t;
    auto stopped = service.stop();
    run.stopError = stopped.ok() ? std::string() : stopped.error();
    run.firstFrameTime =
        capture_test::videoFrameTimes(file).empty() ? NAN : capture_test::videoFrameTimes(file).front();
    run.carriedAudio = service.hasAudio();
    run.sessionCallbacks = 1;  // the camera has no session callback
    return run;
}

// Microphone: the first recording appends to a track; the second only warms up.
SecondRun microphoneTwice(const fs::path& folder) {
    auto created = MediaWriter::create(folder / "screen.mov", MediaFileType::quickTimeMovie);
    EXPECT_TRUE(created.ok());
    std::shared_ptr<MediaWriter> screenWriter = std::move(created.value());
    const AudioInputSettings settings{48000, 1, 64000};
    auto input = screenWriter->addAudioInput(settings);
    EXPECT_TRUE(input.ok() && screenWriter->startWriting().ok());
    screenWriter->startSession(0);
    auto track = std::make_shared<AudioWriterInput>(screenWriter, input.value(), settings);

    AudioCaptureService service(
        [](const MicrophoneDevice&,
           AudioCaptureService::BufferHandler) -> Result<std::unique_ptr<AudioCaptureSession>, std::string> {
            return std::unique_ptr<AudioCaptureSession>(new NoSession());
        });
    EXPECT_TRUE(service.start(MicrophoneDevice{}).ok());
    for (int i = 0; i < AudioCaptureService::kRequiredStableSamples; ++i) {
        service.captureOutput(capture_test::bufferOfDepth(32, 0.01 * i));
    }
    service.syncWithQueue();
    service.startRecording([] { return true; }, track);
    service.captureOutput(capture_test::bufferOfDepth(32, 0.1));
    service.syncWithQueue();
    EXPECT_TRUE(service.hasAppendedAudio()) << "the first run appended audio";
    service.stop();
    EXPECT_TRUE(screenWriter->finishWriting().ok());

    SecondRun run;
    run.startHostTime = hostTimeSeconds();
    run.started = service.start(MicrophoneDevice{}).ok();
    EXPECT_EQ(service.state(), AudioCaptureService::State::preparing);
    EXPECT_FALSE(service.stableFormatDesc().has_value());
    run.carriedAudio = service.hasAppendedAudio();
    service.stop();
    // No session or file of its own: stand in the clean values.
    run.sessionHostTime = run.startHostTime;
    run.firstFrameTime = 0;
    run.sessionCallbacks = 1;
    return run;
}

}  // namespace

TEST(CaptureRestart, EveryCaptureServiceStartsItsSecondRecordingClean) {
    struct Case {
        const char* name;
        std::function<SecondRun(const fs::path&)> recordTwice;
    };
    const Case cases[] = {
        {"screen", screenTwice},
        {"camera", cameraTwice},
        {"microphone", microphoneTwice},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SecondRun run = c.recordTwice(capture_test::freshFolder(std::string("restart_") + c.name));
        ASSERT_TRUE(run.started);
        EXPECT_EQ(run.stopError, "") << "the first run's failure is not the second's";
        // The second file starts at its own first frame, not offset by the host
        // time the first run's session started at.
        EXPECT_NEAR(run.firstFrameTime, 0.0, 1e-9);
        EXPECT_GE(run.sessionHostTime, run.startHostTime);
        EXPECT_EQ(run.sessionCallbacks, 1);
        EXPECT_FALSE(run.carriedAudio) << "audio of the first run";
    }
}
