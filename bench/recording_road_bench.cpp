// Records the X display through the recording controller, as the recording
// screen does: sources refreshed, microphone warmed up, start, a recording with
// the input tracker and the microphone, stop with its files. It reports how long
// the main thread was held up at worst while the controller refreshed, started,
// recorded and stopped (the screen stays responsive only if these stay short), and how
// many of the frames the capture offered reached the encoder.
//
//   recording_road_bench [--seconds N]
//
// Run it on a display of 1920 × 1080 (scripts/with-test-display gives one).
// Output: one "name: value" line per figure, held_ratio (written ÷ offered) last.

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "model/recordings_folder.h"
#include "recording/audio_capture_service.h"
#include "recording/recording_view_model.h"
#include "recording/screen_capture_service.h"
// Xlib's macros must follow the Qt headers above.
#include "moving_content.h"
#include "bench_work_folder.h"

namespace {

// The longest gap between two turns of the main thread's event loop while it
// runs, less the probe's own interval.
class StallProbe {
public:
    StallProbe() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(kIntervalMs);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const double ms = clock_.nsecsElapsed() / 1e6;
            worstMs_ = std::max(worstMs_, ms - kIntervalMs);
            clock_.restart();
        });
    }
    void begin() {
        worstMs_ = 0;
        clock_.start();
        timer_.start();
    }
    double end() {
        timer_.stop();
        worstMs_ = std::max(worstMs_, clock_.nsecsElapsed() / 1e6 - kIntervalMs);
        return worstMs_;
    }

private:
    static constexpr int kIntervalMs = 2;
    QTimer timer_;
    QElapsedTimer clock_;
    double worstMs_ = 0;
};

void runUntil(const std::function<bool()>& done, double seconds) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < seconds * 1000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 10;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: %s [--seconds N]\n", argv[0]);
            return 2;
        }
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);

    const std::filesystem::path recordings = freshWorkFolder("ostraval_recording_road_bench");
    RecordingEnvironment environment = RecordingEnvironment::system();
    environment.availableCameras = [] { return std::vector<CameraDevice>{}; };
    environment.createRecordingDirectory = [recordings] {
        return createRecordingDirectory(recordings, std::chrono::system_clock::now());
    };
    const std::filesystem::path helper = std::filesystem::path(argv[0]).parent_path() / "ZumiKeys";
    if (std::filesystem::exists(helper)) environment.helperPath = helper.string();
    RecordingViewModel viewModel(environment);
    StallProbe probe;

    bool refreshed = false;
    QObject::connect(&viewModel, &RecordingViewModel::refreshFinished, [&] { refreshed = true; });
    probe.begin();
    viewModel.refreshSources();
    runUntil([&] { return refreshed; }, 60);
    const double refreshStall = probe.end();
    if (viewModel.availableDisplays().empty()) {
        std::fprintf(stderr, "recording_road_bench: no display to record\n");
        return 1;
    }
    runUntil(
        [&] {
            return viewModel.controller().audioWarmUpService() &&
                   viewModel.controller().audioWarmUpService()->state() == AudioCaptureService::State::ready;
        },
        5);
    const bool withMicrophone = viewModel.controller().audioWarmUpService() != nullptr;

    const XMonitor monitor = viewModel.availableDisplays().front();
    MovingContent content(monitor);
    bool started = false;
    probe.begin();
    viewModel.startRecording([&] { started = true; });
    runUntil([&] { return started; }, 60);
    const double startStall = probe.end();
    if (!viewModel.isRecording()) {
        std::fprintf(stderr, "recording_road_bench: the recording did not start\n");
        return 1;
    }
    probe.begin();
    runUntil([] { return false; }, seconds);
    const double recordingStall = probe.end();

    bool stopped = false;
    std::optional<std::filesystem::path> folder;
    probe.begin();
    viewModel.stopRecording([&](std::optional<std::filesystem::path> f) {
        folder = std::move(f);
        stopped = true;
    });
    runUntil([&] { return stopped; }, 60);
    const double stopStall = probe.end();

    const ScreenCaptureService* screen = viewModel.controller().screenCaptureService();
    const auto offered = screen->framesOffered();
    const auto written = screen->framesWritten();
    std::printf("width: %d\nheight: %d\nseconds: %g\n", monitor.width & ~1, monitor.height & ~1, seconds);
    std::printf("microphone: %d\n", withMicrophone ? 1 : 0);
    std::printf("folder_written: %d\n", folder && std::filesystem::exists(*folder / "metadata.json") ? 1 : 0);
    std::printf("frames_offered: %lld\n", static_cast<long long>(offered));
    std::printf("frames_written: %lld\n", static_cast<long long>(written));
    std::printf("stall_refresh_ms: %.1f\n", refreshStall);
    std::printf("stall_start_ms: %.1f\n", startStall);
    std::printf("stall_recording_ms: %.1f\n", recordingStall);
    std::printf("stall_stop_ms: %.1f\n", stopStall);
    std::printf("main_thread_stall_max_ms: %.1f\n", std::max({refreshStall, startStall, recordingStall, stopStall}));
    std::printf("held_ratio: %.4f\n", offered > 0 ? static_cast<double>(written) / static_cast<double>(offered) : 0.0);
    std::filesystem::remove_all(recordings);
    return 0;
}
