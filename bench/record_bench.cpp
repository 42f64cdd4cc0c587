// Records the current X display through the screen capture service (and the
// default microphone when a sound server answers) for a while, and reports how
// many of the frames the capture offered reached the encoder.
//
//   record_bench [--seconds N] [--fps F] [--still | --full-motion]
//
// By default a full-screen window is drawn while recording, as a desktop in use
// looks: a still pattern with a block of a ninth of the screen that moves and
// changes colour every frame. --full-motion changes every pixel every frame (the
// encoder's worst case, like a video playing full screen); --still records the
// display as it is.
// Output: one "name: value" line per figure, held_ratio (written ÷ offered) last.

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "recording/microphone_capture_service.h"
#include "recording/screen_capture_service.h"
// Xlib's macros must follow the Qt headers pulled in above.
#include "moving_content.h"

namespace {

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 10;
    double fps = 60;
    bool moving = true;
    bool fullMotion = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc) seconds = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--fps") && i + 1 < argc) fps = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--still")) moving = false;
        else if (!std::strcmp(argv[i], "--full-motion")) fullMotion = true;
        else {
            std::fprintf(stderr, "usage: %s [--seconds N] [--fps F] [--still | --full-motion]\n", argv[0]);
            return 2;
        }
    }

    XDisplay display{std::string()};
    if (!display) {
        std::fprintf(stderr, "record_bench: no X display\n");
        return 1;
    }
    auto monitors = listXMonitors(display.get());
    if (!monitors || monitors->empty()) {
        std::fprintf(stderr, "record_bench: no monitor\n");
        return 1;
    }
    const XMonitor monitor = monitors->front();

    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "ostraval_record_bench";
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "video.mov";

    // The microphone warms up first, as before a real recording.
    AudioCaptureService microphone;
    bool withMicrophone = microphone.start(AudioSourceDevice{}).ok();
    for (int i = 0; withMicrophone && i < 100 && microphone.state() != AudioCaptureService::State::ready; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    withMicrophone = withMicrophone && microphone.state() == AudioCaptureService::State::ready;

    std::optional<MovingContent> content;
    if (moving) {
        content.emplace(monitor, fullMotion ? MovingContent::Motion::fullMotion : MovingContent::Motion::movingBlock);
    }

    ScreenCaptureService screen;
    screen.frameRate = fps;
    const auto audio = withMicrophone ? AudioTrackSettings::withOutputSettings(*microphone.recommendedAudioSettings())
                                      : AudioTrackSettings::noAudioTrack();
    const double cpuBefore = cpuSeconds();
    auto started = screen.startCapture(ScreenContentFilter::forDisplay(monitor), monitor.width, monitor.height, file,
                                       false, audio, microphone.stableFormatDesc());
    if (!started) {
        std::fprintf(stderr, "record_bench: %s\n", started.error().c_str());
        return 1;
    }
    if (withMicrophone) {
        microphone.startRecording([&screen] { return screen.sessionStarted(); }, screen.audioWriterInput());
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    if (withMicrophone) microphone.stop();
    auto stopped = screen.stopCapture();
    const double cpu = cpuSeconds() - cpuBefore;
    content.reset();
    if (!stopped) {
        std::fprintf(stderr, "record_bench: %s\n", stopped.error().c_str());
        return 1;
    }

    const auto offered = screen.framesOffered();
    const auto written = screen.framesWritten();
    std::printf("width: %d\nheight: %d\nfps: %g\nseconds: %g\n", monitor.width & ~1, monitor.height & ~1, fps, seconds);
    std::printf("content: %s\n", !moving ? "still" : fullMotion ? "full-motion" : "moving-block");
    std::printf("microphone: %d\n", withMicrophone ? 1 : 0);
    std::printf("frames_offered: %lld\n", static_cast<long long>(offered));
    std::printf("frames_written: %lld\n", static_cast<long long>(written));
    std::printf("frames_dropped: %lld\n", static_cast<long long>(screen.framesDropped()));
    std::printf("frames_dropped_before_queue: %lld\n", static_cast<long long>(screen.framesDroppedBeforeQueue()));
    std::printf("cpu_seconds: %.2f\n", cpu);
    std::printf("held_ratio: %.4f\n", offered > 0 ? static_cast<double>(written) / static_cast<double>(offered) : 0.0);
    std::filesystem::remove_all(folder);
    return 0;
}
