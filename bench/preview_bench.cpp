// Measures the editor's preview canvas: the export bench's generated 1080p60
// recording, decoded into the frames a player hands out (opaque BGRA), each
// composed through the canvas as a 1280 × 800 window shows it (about 802 × 451),
// every overlay on (blurred background, cursor, click ripple, key caps, camera
// bubble, zoom keyframes).
//
//   preview_bench [--seconds N] [--keep]
//
// scale_floor_ms is the least a frame costs: the screen frame scaled to the
// canvas's size, nothing else. Output: "name: value" lines, preview_ms_median last.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <QApplication>
#include <QPainter>

extern "C" {
#include <libavutil/log.h>
}

#include "../tests/editor/fake_media_player.h"
#include "bench_recording.h"
#include "bench_work_folder.h"
#include "editor/editor_view_model.h"
#include "editor/preview_canvas.h"
#include "platform/media/media_reader.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t i = std::min(values.size() - 1, static_cast<size_t>(p * double(values.size() - 1) + 0.5));
    return values[i];
}

// The frames of a movie as a player hands them out: opaque BGRA images.
std::vector<QImage> decodeAll(const fs::path& file, int width, int height) {
    auto reader = MediaReader::open(file);
    if (!reader) bench_recording::fail(reader.error().message);
    std::vector<QImage> frames;
    while (auto decoded = (*reader)->readVideoFrame(width, height, PixelFormat::bgra)) {
        frames.push_back(decoded->frame.wrapAsOpaqueImage().copy());
    }
    if (frames.empty()) bench_recording::fail("no frames in " + file.string());
    return frames;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 4;
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--seconds" && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else if (arg == "--keep") {
            keep = true;
        } else {
            bench_recording::fail("usage: preview_bench [--seconds N] [--keep]");
        }
    }
    const fs::path work = freshWorkFolder("ostraval_preview_bench");
    // The editor saves its settings next to the recordings: a home of the bench's own.
    setenv("HOME", work.c_str(), 1);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    av_log_set_level(AV_LOG_ERROR);
    const fs::path folder = work / "recording";
    bench_recording::generateRecording(folder, seconds);
    const std::vector<QImage> screenFrames = decodeAll(folder / "video.mov", 1920, 1080);
    const std::vector<QImage> cameraFrames = decodeAll(folder / "camera.mov", 640, 480);
    constexpr double kScreenFps = 60;
    constexpr double kCameraFps = 30;

    FakePlayerFactory players;
    {
        EditorViewModel model(folder, players.factory());
        FakeMediaPlayer* screen = players.screen();
        FakeMediaPlayer* camera = players.camera();
        if (!screen || !camera) bench_recording::fail("the editor did not open both players");
        screen->finishLoading(seconds, QSize(1920, 1080));
        app.processEvents();

        // The canvas's place in a 1280 × 800 window: the column beside the 300 pt
        // sidebar, under the 44 pt top bar, over the 40 pt transport bar, the 1 pt
        // line and the 240 pt timeline.
        PreviewCanvas canvas(&model);
        canvas.resize(1280 - 300, 800 - 44 - 40 - 1 - 240);
        std::printf("canvas_width: %.0f\n", canvas.canvasRect().width());
        std::printf("canvas_height: %.0f\n", canvas.canvasRect().height());

        std::vector<double> composeMs;
        for (size_t k = 0; k < screenFrames.size(); ++k) {
            const double t = double(k) / kScreenFps;
            screen->showFrame(screenFrames[k]);
            const size_t c = std::min(cameraFrames.size() - 1, static_cast<size_t>(t * kCameraFps));
            camera->showFrame(cameraFrames[c]);
            model.seek(t);
            const auto start = Clock::now();
            canvas.composeIfNeeded();
            composeMs.push_back(msSince(start));
        }

        // The floor: the frame drawn smoothly (bilinear, as the composer draws the
        // content) over the canvas's pixels, on this thread, nothing else.
        const QSize pixels = canvas.composedImage().size();
        QImage target(pixels, QImage::Format_ARGB32_Premultiplied);
        std::vector<double> scaleMs;
        for (const QImage& frame : screenFrames) {
            const auto start = Clock::now();
            QPainter painter(&target);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(QRectF(target.rect()), frame);
            painter.end();
            scaleMs.push_back(msSince(start));
        }
        std::printf("frames: %zu\n", composeMs.size());
        std::printf("composed: %d\n", canvas.composeCount());
        std::printf("scale_floor_ms: %.2f\n", percentile(scaleMs, 0.5));
        std::printf("preview_ms_p95: %.2f\n", percentile(composeMs, 0.95));
        std::printf("preview_ms_median: %.2f\n", percentile(composeMs, 0.5));
    }
    if (!keep) fs::remove_all(work);
    return 0;
}
