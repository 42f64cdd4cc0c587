// Measures the export against its floor on this machine, in one run.
//
//   export_bench                         generate a 1080p60 recording and export it
//   export_bench --folder DIR --out FILE export that recording folder instead
//   options: --seconds N (generated length, default 10), --threads N (compose threads),
//            --decoder-threads N (the screen decoder's threads),
//            --keep (keep the generated folder), --export-only (the export alone, for profiling),
//            --source-codec hevc|h264 (the generated video's codec; default: the one the
//            capture chooses on this machine), --pairs N (N exports, each followed by its
//            composed floor: a single ratio moves by a tenth between runs on a shared machine),
//            --decoding-floor (the composed floor with the recording decoded beside the
//            encoder as the export decodes it, against the composed floor alone, in as
//            many pairs: the share of the export's time over its floor that decoding takes)
//
// The floor decodes the same source and encodes the same number of output frames
// at the same size with the same encoder settings, composing nothing; the
// composed floor encodes the export's own frames again, decoded into memory
// first. Output: "name: value" lines, export_vs_composed_floor (export time ÷
// composed floor time) last; with --pairs N, the median of N such ratios, each
// from an export and a composed floor run one after the other, after it.

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QGuiApplication>
#include <QPainter>

extern "C" {
#include <libavutil/log.h>
}

#include "export/cursor_image_loader.h"
#include "export/export_frame_composer.h"
#include "export/export_bit_rate.h"
#include "export/parallel_bands.h"
#include "export/yuv_canvas.h"
#include "model/zoom_evaluation.h"
#include "export/video_export_service.h"
#include "model/edit_project.h"
#include "model/recording_metadata.h"
#include "platform/media/media_reader.h"
#include "platform/media/media_writer.h"
#include "platform/usable_cpu_count.h"

#include "bench_recording.h"
#include "bench_work_folder.h"
#include "bench_median.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// CPU seconds (user + system) of the whole process so far.
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU seconds of the process's threads by name, sampled from /proc while an export
// runs (a thread that ends loses at most its last sampling interval): where the
// export's CPU goes beside the encoder.
class ThreadCpuSampler {
public:
    ThreadCpuSampler() : thread_([this] { run(); }) {}
    ~ThreadCpuSampler() { stop(); }

    void stop() {
        stopping_ = true;
        if (thread_.joinable()) thread_.join();
    }
    // Seconds of the threads called `name`.
    double seconds(const std::string& name) const {
        double total = 0;
        for (const auto& [tid, seen] : threads_) {
            if (seen.name == name) total += seen.seconds - seen.before;
        }
        return total;
    }

private:
    struct Seen {
        std::string name;
        double before = -1;  // when first seen: what the thread had spent before the export
        double seconds = 0;
    };

    void sample() {
        const double tick = double(sysconf(_SC_CLK_TCK));
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator("/proc/self/task", ignored)) {
            std::FILE* f = std::fopen((entry.path() / "stat").c_str(), "r");
            if (!f) continue;
            char line[1024] = {};
            const size_t n = std::fread(line, 1, sizeof line - 1, f);
            std::fclose(f);
            line[n] = 0;
            // pid (comm) state ... utime stime are fields 14 and 15; comm may hold spaces.
            const char* open = std::strchr(line, '(');
            const char* close = std::strrchr(line, ')');
            if (!open || !close) continue;
            unsigned long long utime = 0, stime = 0;
            if (std::sscanf(close + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) != 2) {
                continue;
            }
            Seen& seen = threads_[std::atoi(line)];
            // Compose threads come from a pool and take their name back when done.
            const std::string name(open + 1, close);
            if (seen.name.empty() || name.rfind("export-", 0) == 0 || name == "media-encode") seen.name = name;
            seen.seconds = (utime + stime) / tick;
            if (seen.before < 0) seen.before = sampled_ ? 0 : seen.seconds;  // threads started since: all of it
        }
    }
    void run() {
        while (!stopping_) {
            sample();
            sampled_ = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        sample();
    }

    std::atomic<bool> stopping_{false};
    bool sampled_ = false;
    std::map<int, Seen> threads_;
    std::thread thread_;
};

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

[[noreturn]] void die(const std::string& message) {
    std::fprintf(stderr, "export_bench: %s\n", message.c_str());
    std::exit(1);
}

using bench_recording::generateRecording;
using bench_recording::loadProject;

// Decode the source and encode `frames` frames at the output size with the
// export's encoder settings, composing nothing.
double runFloor(const fs::path& source, int outW, int outH, int fps, int64_t frames, int decoderThreads,
                const fs::path& out) {
    const auto start = Clock::now();
    MediaReaderOptions readerOptions;
    readerOptions.decoderThreads = decoderThreads;  // as the export reads it
    auto reader = MediaReader::open(source, readerOptions);
    if (!reader) die(reader.error().message);
    auto writer = MediaWriter::create(out, MediaFileType::mpeg4);
    if (!writer) die(writer.error().message);
    VideoInputSettings settings;
    settings.width = outW;
    settings.height = outH;
    settings.averageBitRate = exportBitRate(outW, outH);
    settings.expectedFrameRate = fps;
    settings.queueCapacity = 4;
    auto video = (*writer)->addVideoInput(settings);
    if (!video || !(*writer)->startWriting()) die("floor: could not start the writer");
    FrameConverter converter;
    for (int64_t n = 0; n < frames; ++n) {
        auto decoded = (*reader)->readVideoFrame();
        if (!decoded) {
            if (!(*reader)->seekVideo(0)) die("floor: could not rewind");
            decoded = (*reader)->readVideoFrame();
            if (!decoded) die("floor: the source has no frames");
        }
        VideoFrame frame = (*writer)->makeVideoFrame(*video);
        if (frame.isEmpty() || !converter.convert(decoded->frame, frame)) die("floor: conversion failed");
        while (!(*writer)->isReadyForMoreMediaData(*video)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (!(*writer)->appendVideoFrame(*video, std::move(frame), double(n) / fps)) die("floor: append failed");
    }
    auto done = (*writer)->finishWriting();
    if (!done) die(done.error().message);
    return secondsSince(start);
}

// The middle of `values`, or the mean of the two middle ones.
// Decodes a video on a thread of its own, at most kAhead frames ahead of the
// frames the encoder has taken, starting over at its end: the export's decoding
// of the recording, beside an encoder, without the compose.
class PacedDecoder {
public:
    PacedDecoder(const fs::path& source, int decoderThreads) {
        MediaReaderOptions options;
        options.decoderThreads = decoderThreads;
        auto reader = MediaReader::open(source, options);
        if (!reader) die(reader.error().message);
        thread_ = std::thread([this, reader = std::move(*reader)] {
            int64_t decoded = 0;
            while (!stop_) {
                if (decoded > taken_ + kAhead) {
                    std::this_thread::sleep_for(std::chrono::microseconds(500));
                    continue;
                }
                if (!reader->readVideoFrame()) {
                    if (!reader->seekVideo(0)) die("decoding floor: could not rewind");
                    continue;
                }
                ++decoded;
            }
        });
    }
    ~PacedDecoder() {
        stop_ = true;
        thread_.join();
    }
    void frameTaken() { ++taken_; }

private:
    static constexpr int64_t kAhead = 31;  // the export's frames in flight
    std::atomic<int64_t> taken_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The fair floor: the export's own frames, decoded into memory before the clock
// starts, encoded again with the export's writer settings. The composed frames
// cost the encoder more than the source's, so only this floor can be reached.
// With `decodeBeside`, that recording is decoded beside the encoder as the export
// decodes it: the floor of an export whose compose cost nothing.
double runComposedFloor(const fs::path& exported, int fps, const fs::path& out, int64_t* frameCount, double* cpu,
                        const fs::path* decodeBeside = nullptr, int decoderThreads = 1) {
    auto reader = MediaReader::open(exported);
    if (!reader) die(reader.error().message);
    const int w = (*reader)->videoWidth();
    const int h = (*reader)->videoHeight();
    std::vector<VideoFrame> frames;
    FrameConverter converter;
    while (auto decoded = (*reader)->readVideoFrame()) {
        if (decoded->frame.format() == PixelFormat::yuv420p) {
            frames.push_back(std::move(decoded->frame));
            continue;
        }
        VideoFrame yuv = VideoFrame::allocate(w, h, PixelFormat::yuv420p);
        if (yuv.isEmpty() || !converter.convert(decoded->frame, yuv)) die("composed floor: conversion failed");
        frames.push_back(std::move(yuv));
    }
    *frameCount = int64_t(frames.size());
    const auto start = Clock::now();
    const double cpuBefore = cpuSeconds();
    auto writer = MediaWriter::create(out, MediaFileType::mpeg4);
    if (!writer) die(writer.error().message);
    VideoInputSettings settings;
    settings.width = w;
    settings.height = h;
    settings.averageBitRate = exportBitRate(w, h);
    settings.expectedFrameRate = fps;
    settings.queueCapacity = 4;
    auto video = (*writer)->addVideoInput(settings);
    if (!video || !(*writer)->startWriting()) die("composed floor: could not start the writer");
    std::optional<PacedDecoder> decoder;
    if (decodeBeside) decoder.emplace(*decodeBeside, decoderThreads);
    for (size_t n = 0; n < frames.size(); ++n) {
        while (!(*writer)->waitUntilReady(*video, 10)) {
        }
        if (!(*writer)->appendVideoFrame(*video, std::move(frames[n]), double(n) / fps)) {
            die("composed floor: append failed");
        }
        if (decoder) decoder->frameTaken();
    }
    decoder.reset();
    auto done = (*writer)->finishWriting();
    if (!done) die(done.error().message);
    *cpu = cpuSeconds() - cpuBefore;
    return secondsSince(start);
}

// Single-thread cost of the export's per-frame stages on one source frame, ms.
void measureStages(const EditProject& project, const fs::path& source) {
    const BandsInline inlineBands;  // as on the export's compose threads
    auto reader = MediaReader::open(source);
    if (!reader) die(reader.error().message);
    auto decoded = (*reader)->readVideoFrame();
    if (!decoded) die("stages: no frame");
    const int W = decoded->frame.width(), H = decoded->frame.height();
    const double outW = project.outputSettings.outputWidth(W, H), outH = project.outputSettings.resolution.height;
    const Size outSize{outW, outH};
    FrameConverter converter;
    VideoFrame bgra = VideoFrame::allocate(W, H, PixelFormat::bgra);
    VideoFrame canvas = VideoFrame::allocate(int(outW), int(outH), PixelFormat::bgra);
    VideoFrame yuv = VideoFrame::allocate(int(outW), int(outH), PixelFormat::yuv420p);
    std::vector<QImage> cursorImages;
    ExportFrameComposer composer(
        {project.keyframes, double(W), double(H), outSize, 2.5},
        BackgroundRenderer(project.appearanceSettings, outSize),
        CursorRenderer(project.cursorEvents, H, project.cursorSettings, cursorImages, project.cursorImageInfos),
        CameraOverlayRenderer(project.cameraSettings, outSize));
    QImage camera(640, 480, QImage::Format_ARGB32_Premultiplied);
    camera.fill(Qt::gray);
    const int rounds = 30;
    auto time = [&](auto&& step) {
        step();
        const auto start = Clock::now();
        for (int i = 0; i < rounds; ++i) step();
        return secondsSince(start) * 1000 / rounds;
    };
    const double in = time([&] { converter.convert(decoded->frame, bgra); });
    const double composeMs = time([&] {
        QImage target = canvas.wrapAsImage();
        composer.compose(target, bgra.wrapAsImage(), 1.5, camera);
    });
    const double out = time([&] { converter.convert(canvas, yuv); });
    // The same frame drawn straight into the encoder's yuv420p picture.
    const std::optional<PlacedImage> cameraBubble = composer.cameraBubble(camera);
    const double composeYuvMs = time([&] {
        YuvCanvas target(yuv);
        composer.compose(target, decoded->frame, 1.5, cameraBubble);
    });
    BackgroundRenderer background(project.appearanceSettings, outSize);
    const Rect crop = cropRect(project.keyframes, 1.5, W, H, outW / outH);
    const double backgroundMs = time([&] {
        QImage target = canvas.wrapAsImage();
        background.composeInto(target, bgra.wrapAsImage(), crop, 1.5);
    });
    const double backgroundYuvMs = time([&] {
        YuvCanvas target(yuv);
        background.composeInto(target, decoded->frame, crop, 1.5);
    });
    CameraOverlayRenderer bubble(project.cameraSettings, outSize);
    const double cameraMs = time([&] { (void)bubble.render(camera); });
    CursorRenderer cursor(project.cursorEvents, H, project.cursorSettings, cursorImages, project.cursorImageInfos);
    const double keysMs = time([&] { (void)cursor.keystrokeOverlayImage(1.5, outW, outH, 2.5); });
    const double arrowMs = time([&] {
        (void)cursor.arrowCursorImage(24);
        (void)cursor.position(1.5);
    });
    const double rippleMs = time([&] { (void)CursorRenderer::clickEffectImage(Point{500, 500}, 0.5, 36); });
    // The source's first pictures decoded on one thread, with and without the check
    // against the hash a recording carries of each picture, in turns.
    auto decodeMs = [&](bool checked) {
        MediaReaderOptions options;
        options.decoderThreads = 1;
        options.checkPictureHashes = checked;
        auto opened = MediaReader::open(source, options);
        if (!opened) die(opened.error().message);
        const auto start = Clock::now();
        int pictures = 0;
        for (; pictures < 120 && (*opened)->readVideoFrame(); ++pictures) {
        }
        return pictures > 0 ? secondsSince(start) * 1000 / pictures : 0.0;
    };
    double uncheckedMs = 1e9, checkedMs = 1e9;
    for (int turn = 0; turn < 3; ++turn) {
        uncheckedMs = std::min(uncheckedMs, decodeMs(false));
        checkedMs = std::min(checkedMs, decodeMs(true));
    }
    std::printf("stage_arrow_ms: %.2f\n", arrowMs);
    std::printf("stage_ripple_ms: %.2f\n", rippleMs);
    std::printf("stage_background_ms: %.2f\n", backgroundMs);
    std::printf("stage_camera_ms: %.2f\n", cameraMs);
    std::printf("stage_keys_ms: %.2f\n", keysMs);
    std::printf("stage_yuv_to_bgra_ms: %.2f\n", in);
    std::printf("stage_compose_ms: %.2f\n", composeMs);
    std::printf("stage_bgra_to_yuv_ms: %.2f\n", out);
    std::printf("stage_background_yuv_ms: %.2f\n", backgroundYuvMs);
    std::printf("stage_compose_yuv_ms: %.2f\n", composeYuvMs);
    std::printf("stage_decode_ms: %.2f\n", uncheckedMs);
    std::printf("stage_decode_checked_ms: %.2f\n", checkedMs);
    std::printf("stage_picture_check_ms: %.2f\n", checkedMs - uncheckedMs);
}

}  // namespace

int main(int argc, char** argv) {
    fs::path folder;
    fs::path out;
    double seconds = 10;
    bool keep = false;
    bool exportOnly = false;  // no stages, no floors: for profiling the export alone
    int pairs = 1;
    bool decodingFloor = false;
    VideoExportService::Options options;
    CaptureEncoding sourceEncoding = bench_recording::machineEncoding();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--folder" && i + 1 < argc) {
            folder = argv[++i];
        } else if (arg == "--out" && i + 1 < argc) {
            out = argv[++i];
        } else if (arg == "--seconds" && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else if (arg == "--threads" && i + 1 < argc) {
            options.composeThreads = std::atoi(argv[++i]);
        } else if (arg == "--decoder-threads" && i + 1 < argc) {
            options.decoderThreads = std::atoi(argv[++i]);
        } else if (arg == "--decoding-floor") {
            decodingFloor = true;
        } else if (arg == "--source-codec" && i + 1 < argc) {
            // Either encoding the capture may choose.
            const std::string codec = argv[++i];
            if (codec != "hevc" && codec != "h264") die("--source-codec takes hevc or h264");
            sourceEncoding = codec == "hevc" ? kHevcCaptureEncoding : kH264CaptureEncoding;
        } else if (arg == "--pairs" && i + 1 < argc) {
            pairs = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--keep") {
            keep = true;
        } else if (arg == "--export-only") {
            exportOnly = true;
        } else {
            die("usage: export_bench [--folder DIR --out FILE] [--seconds N] [--threads N] [--decoder-threads N] "
                "[--keep] "
                "[--export-only] [--source-codec hevc|h264] [--pairs N] [--decoding-floor]");
        }
    }
    if (!folder.empty() && out.empty()) die("--folder needs --out");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    av_log_set_level(AV_LOG_ERROR);

    fs::path work;
    if (folder.empty()) {
        work = freshWorkFolder("ostraval_export_bench");
        folder = work / "recording";
        const auto start = Clock::now();
        generateRecording(folder, seconds, sourceEncoding);
        std::printf("generate_s: %.2f\n", secondsSince(start));
        std::printf("source_codec: %s\n", sourceEncoding.codec == VideoCodec::hevc ? "hevc" : "h264");
        out = work / "export.mp4";
    }

    const EditProject project = loadProject(folder);
    if (!exportOnly) measureStages(project, folder / "video.mov");
    VideoExportService service(fs::path(out).concat(".log"));
    ThreadCpuSampler threadCpu;
    const auto start = Clock::now();
    const double cpuBefore = cpuSeconds();
    auto result = service.exportProject(project, out, {}, options);
    const double exportSeconds = secondsSince(start);
    const double exportCpu = cpuSeconds() - cpuBefore;
    threadCpu.stop();
    if (!result) die(result.error().errorDescription());
    // The compose threads' CPU includes the colour conversions on both sides of the
    // composition; the encoder thread's holds libx265's picture intake.
    std::printf("export_compose_cpu_s: %.2f\n", threadCpu.seconds("export-compose"));
    std::printf("export_decode_cpu_s: %.2f\n", threadCpu.seconds("export-decode"));
    std::printf("export_encoder_thread_cpu_s: %.2f\n", threadCpu.seconds("media-encode"));
    if (exportOnly) {
        std::printf("export_cpu_s: %.2f\n", exportCpu);
        std::printf("export_s: %.2f\n", exportSeconds);
        return 0;
    }

    std::error_code ignored;
    // The floor reads the source with as many decoder threads as the export did.
    int decoderThreads = options.decoderThreads;
    if (auto source = MediaReader::open(folder / "video.mov")) {
        decoderThreads = VideoExportService::screenDecoderThreads(options, (*source)->videoWidth(),
                                                                  (*source)->videoHeight(), usableCpuCount());
    }
    auto exported = MediaReader::open(out);
    if (!exported) die(exported.error().message);
    int64_t frames = 0;
    {
        auto reader = std::move(*exported);
        while (reader->readVideoFrame()) {
            ++frames;
        }
        const double floorCpuBefore = cpuSeconds();
        const double floorSeconds =
            runFloor(folder / "video.mov", reader->videoWidth(), reader->videoHeight(), int(project.outputSettings.fps),
                     frames, decoderThreads, fs::path(out).concat(".floor.mp4"));
        const double floorCpu = cpuSeconds() - floorCpuBefore;
        std::printf("frames: %lld\n", static_cast<long long>(frames));
        std::printf("export_cpu_s: %.2f\n", exportCpu);
        std::printf("floor_cpu_s: %.2f\n", floorCpu);
        std::printf("export_fps: %.1f\n", frames / exportSeconds);
        std::printf("floor_fps: %.1f\n", frames / floorSeconds);
        std::printf("export_s: %.2f\n", exportSeconds);
        std::printf("floor_s: %.2f\n", floorSeconds);
        std::printf("export_vs_floor: %.3f\n", exportSeconds / floorSeconds);
    }
    const auto composedFloor = [&](double* cpu) {
        int64_t composedFrames = 0;
        const double seconds = runComposedFloor(out, int(project.outputSettings.fps),
                                                fs::path(out).concat(".composed.mp4"), &composedFrames, cpu);
        if (composedFrames != frames) die("composed floor: the export's frames did not all decode");
        return seconds;
    };
    double composedCpu = 0;
    const double composedFloorSeconds = composedFloor(&composedCpu);
    std::printf("composed_floor_cpu_s: %.2f\n", composedCpu);
    std::printf("composed_floor_fps: %.1f\n", frames / composedFloorSeconds);
    std::printf("composed_floor_s: %.2f\n", composedFloorSeconds);
    std::printf("export_vs_composed_floor: %.3f\n", exportSeconds / composedFloorSeconds);
    if (pairs > 1) {
        std::vector<double> ratios{exportSeconds / composedFloorSeconds};
        std::printf("export_vs_composed_floor_pairs: %.3f", ratios.back());
        for (int i = 1; i < pairs; ++i) {
            const auto again = Clock::now();
            if (auto exported = service.exportProject(project, out, {}, options); !exported) {
                die(exported.error().errorDescription());
            }
            const double seconds = secondsSince(again);
            double cpu = 0;
            ratios.push_back(seconds / composedFloor(&cpu));
            std::printf(" %.3f", ratios.back());
            std::fflush(stdout);
        }
        std::printf("\nexport_vs_composed_floor_median: %.3f\n", median(ratios));
    }
    if (decodingFloor) {
        // How much of the export's time over its composed floor the decoding alone
        // takes: each pair runs both floors, one after the other.
        std::vector<double> ratios;
        std::printf("decoding_floor_vs_composed_floor_pairs:");
        const fs::path source = folder / "video.mov";
        for (int i = 0; i < pairs; ++i) {
            double cpu = 0;
            const double plain = composedFloor(&cpu);
            int64_t decodingFrames = 0;
            const double decoding =
                runComposedFloor(out, int(project.outputSettings.fps), fs::path(out).concat(".composed.mp4"),
                                 &decodingFrames, &cpu, &source, decoderThreads);
            ratios.push_back(decoding / plain);
            std::printf(" %.3f", ratios.back());
            std::fflush(stdout);
        }
        std::printf("\ndecoding_floor_vs_composed_floor_median: %.3f\n", median(ratios));
    }
    fs::remove(fs::path(out).concat(".composed.mp4"), ignored);
    fs::remove(fs::path(out).concat(".floor.mp4"), ignored);
    if (!work.empty() && !keep) {
        fs::remove_all(work, ignored);
    }
    return 0;
}
