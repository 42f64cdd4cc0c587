// Records the current X display through the screen capture service (and the
// default microphone when a sound server answers) for a while, and reports how
// many of the frames the capture offered reached the encoder.
//
//   record_bench [--seconds N] [--fps F] [--still | --full-motion]
//                [--codec hevc|h264 --preset NAME] [--load]
//
// By default a full-screen window is drawn while recording, as a desktop in use
// looks: a still pattern with a block of a ninth of the screen that moves and
// changes colour every frame. --full-motion changes every pixel every frame (the
// encoder's worst case, like a video playing full screen); --still records the
// display as it is. --codec and --preset replace the codec rule's choice.
// --load keeps half the usable CPUs busy (threads spinning on arithmetic) from
// before the codec is chosen until the recording ends, as other programs on a busy
// machine would; their CPU time is left out of cpu_seconds.
//
// Before recording it times one grab and one conversion to the encoder's format
// of the display (grab_ms, convert_ms). While recording it keeps every 15th frame
// handed to the encoder; afterwards it decodes video.mov and gives the mean SSIM
// of those frames' luma in the file against the luma of what was grabbed
// (ssim_mean, ssim_min): what the codec lost.
// Output: one "name: value" line per figure, held_ratio (written ÷ offered) last.

#include <sys/resource.h>

#include <algorithm>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/media/frame_converter.h"
#include "platform/media/media_reader.h"
#include "platform/media/video_frame.h"

#include "platform/usable_cpu_count.h"
#include "recording/capture_codec_choice.h"
#include "recording/audio_capture_service.h"
#include "recording/screen_capture_service.h"
// Xlib's macros must follow the Qt headers pulled in above.
#include "../tests/support/cpu_load.h"
#include "bench_work_folder.h"
#include "moving_content.h"

namespace {

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

using Clock = std::chrono::steady_clock;

// Mean SSIM of two luma planes over 8 x 8 windows placed every 4 pixels.
double lumaSsim(const uint8_t* a, int strideA, const uint8_t* b, int strideB, int width, int height) {
    constexpr double c1 = (0.01 * 255) * (0.01 * 255);
    constexpr double c2 = (0.03 * 255) * (0.03 * 255);
    double total = 0;
    int64_t windows = 0;
    for (int y = 0; y + 8 <= height; y += 4) {
        for (int x = 0; x + 8 <= width; x += 4) {
            double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
            for (int j = 0; j < 8; ++j) {
                const uint8_t* pa = a + static_cast<ptrdiff_t>(y + j) * strideA + x;
                const uint8_t* pb = b + static_cast<ptrdiff_t>(y + j) * strideB + x;
                for (int i = 0; i < 8; ++i) {
                    const double va = pa[i], vb = pb[i];
                    sa += va;
                    sb += vb;
                    saa += va * va;
                    sbb += vb * vb;
                    sab += va * vb;
                }
            }
            const double n = 64;
            const double ma = sa / n, mb = sb / n;
            const double va = saa / n - ma * ma, vb = sbb / n - mb * mb, cov = sab / n - ma * mb;
            total += ((2 * ma * mb + c1) * (2 * cov + c2)) / ((ma * ma + mb * mb + c1) * (va + vb + c2));
            ++windows;
        }
    }
    return windows ? total / double(windows) : 0;
}

// Frames kept while recording, by their time in the file: the luma the encoder got.
class SampledFrames {
public:
    void keep(const CapturedImage& image, double fileTime) {
        if (seen_++ % 15 != 7) return;  // every 15th, not the first (the encoder's slow start)
        VideoFrame frame = VideoFrame::allocate(image.width & ~1, image.height & ~1, PixelFormat::yuv420p);
        if (frame.isEmpty() ||
            !converter_.convertBgra(image.data, image.bytesPerRow, frame.width(), frame.height(), frame)) {
            return;
        }
        std::lock_guard lock(mutex_);
        frames_.emplace(fileTime, std::move(frame));
    }
    // Mean and lowest SSIM of the kept frames against the file's frames at the same times.
    std::pair<double, double> compareWith(const std::filesystem::path& file, int* compared) {
        std::lock_guard lock(mutex_);
        *compared = 0;
        auto reader = MediaReader::open(file);
        if (!reader) return {0, 0};
        double sum = 0, lowest = 1;
        FrameConverter converter;
        VideoFrame yuv;
        while (auto decoded = (*reader)->readVideoFrame()) {
            const auto it = frames_.lower_bound(decoded->ptsSeconds - 1.0 / 600);
            if (it == frames_.end() || it->first > decoded->ptsSeconds + 1.0 / 600) continue;
            const VideoFrame* picture = &decoded->frame;
            if (decoded->frame.format() != PixelFormat::yuv420p) {
                if (yuv.isEmpty())
                    yuv = VideoFrame::allocate(it->second.width(), it->second.height(), PixelFormat::yuv420p);
                if (yuv.isEmpty() || !converter.convert(decoded->frame, yuv)) continue;
                picture = &yuv;
            }
            const AVFrame* kept = it->second.avFrame();
            const AVFrame* got = picture->avFrame();
            const double ssim = lumaSsim(kept->data[0], kept->linesize[0], got->data[0], got->linesize[0],
                                         std::min(kept->width, got->width), std::min(kept->height, got->height));
            sum += ssim;
            lowest = std::min(lowest, ssim);
            ++*compared;
        }
        return {*compared ? sum / *compared : 0, *compared ? lowest : 0};
    }

private:
    std::mutex mutex_;
    int64_t seen_ = 0;
    FrameConverter converter_;
    std::map<double, VideoFrame> frames_;
};

// Milliseconds of one grab of the monitor and one conversion of it to the
// encoder's format, each the median of 60.
std::pair<double, double> grabAndConvertMs(const XMonitor& monitor) {
    auto grabber = XScreenGrabber::forArea(std::string(), monitor.x, monitor.y, monitor.width, monitor.height, 2);
    if (!grabber) return {0, 0};
    FrameConverter converter;
    VideoFrame frame = VideoFrame::allocate(monitor.width & ~1, monitor.height & ~1, PixelFormat::yuv420p);
    std::vector<double> grabs, converts;
    for (int i = 0; i < 60; ++i) {
        const auto start = Clock::now();
        auto image = (*grabber)->grab();
        const auto grabbed = Clock::now();
        if (!image || frame.isEmpty()) return {0, 0};
        converter.convertBgra((*image)->data, (*image)->bytesPerRow, frame.width(), frame.height(), frame);
        const auto converted = Clock::now();
        grabs.push_back(std::chrono::duration<double, std::milli>(grabbed - start).count());
        converts.push_back(std::chrono::duration<double, std::milli>(converted - grabbed).count());
    }
    std::sort(grabs.begin(), grabs.end());
    std::sort(converts.begin(), converts.end());
    return {grabs[grabs.size() / 2], converts[converts.size() / 2]};
}

const char* codecName(VideoCodec codec) { return codec == VideoCodec::hevc ? "hevc" : "h264"; }

}  // namespace

int main(int argc, char** argv) {
    double seconds = 10;
    double fps = 60;
    bool moving = true;
    bool fullMotion = false;
    bool load = false;
    std::optional<CaptureEncoding> encoding;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc) seconds = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--fps") && i + 1 < argc) fps = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--still")) moving = false;
        else if (!std::strcmp(argv[i], "--full-motion")) fullMotion = true;
        else if (!std::strcmp(argv[i], "--load")) load = true;
        else if (!std::strcmp(argv[i], "--codec") && i + 1 < argc) {
            const std::string name = argv[++i];
            if (name != "hevc" && name != "h264") return 2;
            if (!encoding) encoding.emplace();
            encoding->codec = name == "hevc" ? VideoCodec::hevc : VideoCodec::h264;
        } else if (!std::strcmp(argv[i], "--preset") && i + 1 < argc) {
            if (!encoding) encoding.emplace();
            encoding->preset = argv[++i];
        } else {
            std::fprintf(stderr,
                         "usage: %s [--seconds N] [--fps F] [--still | --full-motion] [--codec hevc|h264 --preset "
                         "NAME] [--load]\n",
                         argv[0]);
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

    const std::filesystem::path folder = freshWorkFolder("ostraval_record_bench");
    const std::filesystem::path file = folder / "video.mov";

    const auto [grabMs, convertMs] = grabAndConvertMs(monitor);

    std::optional<CpuLoad> cpuLoad;
    if (load) cpuLoad.emplace(std::max(1, usableCpuCount() / 2));

    // The microphone warms up first, as before a real recording.
    AudioCaptureService microphone;
    bool withMicrophone = microphone.start(MicrophoneDevice{}).ok();
    for (int i = 0; withMicrophone && i < 100 && microphone.state() != AudioCaptureService::State::ready; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    withMicrophone = withMicrophone && microphone.state() == AudioCaptureService::State::ready;

    std::optional<MovingContent> content;
    if (moving) {
        content.emplace(monitor, fullMotion ? MovingContent::Motion::fullMotion : MovingContent::Motion::movingBlock);
    }

    // The codec rule's choice, also when --codec replaces it (the measurement it
    // rests on is printed beside what the recording held).
    const double choiceCpuBefore = cpuSeconds() - (cpuLoad ? cpuLoad->cpuSeconds() : 0.0);
    const auto choiceStart = Clock::now();
    const CaptureEncoding ruleEncoding =
        CaptureCodecChoice::shared().choose(monitor.width & ~1, monitor.height & ~1, std::clamp(fps, 1.0, 60.0));
    const double choiceMs = std::chrono::duration<double, std::milli>(Clock::now() - choiceStart).count();
    const double choiceCpu = cpuSeconds() - (cpuLoad ? cpuLoad->cpuSeconds() : 0.0) - choiceCpuBefore;

    ScreenCaptureService screen;
    screen.frameRate = fps;
    screen.encoding = encoding;
    SampledFrames sampled;
    screen.onFrameAppended = [&sampled](const CapturedImage& image, double fileTime) { sampled.keep(image, fileTime); };
    const auto audio = withMicrophone ? AudioTrackSettings::withOutputSettings(*microphone.recommendedAudioSettings())
                                      : AudioTrackSettings::noAudioTrack();
    const double cpuBefore = cpuSeconds();
    const double loadCpuBefore = cpuLoad ? cpuLoad->cpuSeconds() : 0.0;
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
    if (cpuLoad) cpuLoad->stop();
    const double cpu = cpuSeconds() - cpuBefore - (cpuLoad ? cpuLoad->cpuSeconds() - loadCpuBefore : 0.0);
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
    std::printf("load_threads: %d\n", cpuLoad ? cpuLoad->threadCount() : 0);
    if (const auto speeds = CaptureCodecChoice::shared().lastSpeeds()) {
        std::printf("measured_hevc_fps: %.1f\nmeasured_h264_fps: %.1f\n", speeds->hevcFps, speeds->h264Fps);
        std::printf("rule_codec: %s\n", codecName(ruleEncoding.codec));
        std::printf("choice_ms: %.0f\n", choiceMs);
        std::printf("choice_cpu_seconds: %.2f\n", choiceCpu);
    }
    std::printf("frames_offered: %lld\n", static_cast<long long>(offered));
    std::printf("frames_written: %lld\n", static_cast<long long>(written));
    std::printf("frames_dropped: %lld\n", static_cast<long long>(screen.framesDropped()));
    std::printf("frames_dropped_before_queue: %lld\n", static_cast<long long>(screen.framesDroppedBeforeQueue()));
    std::printf("cpu_seconds: %.2f\n", cpu);
    std::printf("grab_ms: %.2f\n", grabMs);
    std::printf("convert_ms: %.2f\n", convertMs);
    int compared = 0;
    const auto [ssimMean, ssimMin] = sampled.compareWith(file, &compared);
    std::printf("codec: %s\n", codecName(screen.encodingInUse().codec));
    std::printf("preset: %s\n", screen.encodingInUse().preset.c_str());
    std::printf("ssim_frames: %d\n", compared);
    std::printf("ssim_min: %.5f\n", ssimMin);
    std::printf("ssim_mean: %.5f\n", ssimMean);
    std::printf("held_ratio: %.4f\n", offered > 0 ? static_cast<double>(written) / static_cast<double>(offered) : 0.0);
    std::filesystem::remove_all(folder);
    return 0;
}
