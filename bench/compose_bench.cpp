// Composition cost of one exported 1080p frame from a 1920x1080 source with the
// default look plus every overlay switched on: blurred background, padding,
// rounded corners, shadow, a zoomed crop that pans, the cursor, a click ripple,
// key caps and the camera bubble. Prints the median milliseconds of each layer and
// of the whole frame (the headline, last), with two floors measured in the same run:
// one smooth scale of the frame into the content rectangle, and the same scale in
// RGBA8888 (the byte order the compositor does not use). With --inline every
// layer runs on the calling thread alone, as in the export's compose threads.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <QGuiApplication>
#include <QPainter>
#include <QThread>
#include <QThreadPool>

#include "export/background_renderer.h"
#include "export/camera_bubble_compositor.h"
#include "export/cursor_renderer.h"
#include "export/parallel_bands.h"
#include "export/placed_image.h"
#include "bench_median.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

QImage screenLikeFrame() {
    QImage frame(1920, 1080, kCompositeFormat);
    QPainter p(&frame);
    p.fillRect(frame.rect(), QColor(245, 245, 248));
    p.fillRect(0, 0, 1920, 60, QColor(40, 44, 52));
    p.fillRect(0, 60, 300, 1020, QColor(225, 228, 235));
    for (int y = 120; y < 1000; y += 24) p.fillRect(360, y, 700 + (y * 37) % 700, 10, QColor(90, 90, 110));
    p.fillRect(1400, 200, 400, 300, QColor(250, 120, 60));
    return frame;
}

QImage cameraFrame() {
    QImage frame(1280, 720, kCompositeFormat);
    QPainter p(&frame);
    QLinearGradient g(0, 0, 1280, 720);
    g.setColorAt(0, QColor(200, 160, 140));
    g.setColorAt(1, QColor(60, 70, 90));
    p.fillRect(frame.rect(), g);
    return frame;
}

void measure();

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    bool inlineOnly = false;
    for (int i = 1; i < argc; ++i) {
        inlineOnly = inlineOnly || std::string(argv[i]) == "--inline";
    }
    if (inlineOnly) {
        // On a thread of Qt's pool with the bands inline: there Qt and the compositor
        // split no work over other threads, as in the export's compose threads.
        QThreadPool::globalInstance()->start([] {
            const BandsInline bandsInline;
            measure();
        });
        QThreadPool::globalInstance()->waitForDone();
    } else {
        measure();
    }
    return 0;
}

namespace {

void measure() {
    const double W = 1920, H = 1080;
    AppearanceSettings appearance;  // blur 40, padding 0.03, corner radius 13
    appearance.shadowEnabled = true;
    CursorSettings cursor;
    cursor.showClickEffect = true;
    cursor.showKeystrokes = true;
    CameraSettings camera;
    camera.enabled = true;

    // Ten seconds of input: a move every 1/60 s, a click every 0.25 s, a key every 0.2 s.
    std::vector<CursorEvent> events;
    for (int i = 0; i < 600; ++i) {
        CursorEvent e;
        e.timestamp = i / 60.0;
        e.x = 900 + 300 * std::sin(i / 40.0);
        e.y = 500 + 200 * std::cos(i / 50.0);
        e.eventType = i % 15 == 0 ? CursorEventType::leftMouseDown : CursorEventType::move;
        events.push_back(e);
        if (i % 12 == 0) {
            CursorEvent k = e;
            k.eventType = CursorEventType::keyDown;
            k.keyCharacter = std::string(1, static_cast<char>('a' + (i / 12) % 26));
            if (i % 36 == 0) k.keyModifiers = 0x100000;
            events.push_back(k);
        }
    }

    // Opaque, as the export hands over its decoded frames.
    const QImage screen = screenLikeFrame();
    const QImage frame(screen.constBits(), screen.width(), screen.height(), screen.bytesPerLine(), kOpaqueFrameFormat);
    const QImage cameraPicture = cameraFrame();
    BackgroundRenderer background(appearance, {W, H});
    CursorRenderer cursors(events, H, cursor, {}, {});
    CameraOverlayRenderer bubble(camera, {W, H});

    std::vector<double> total, backgroundMs, cursorMs, rippleMs, keyMs, bubbleMs;
    QImage target;
    const int warmup = 10;
    const int frames = 150;
    for (int i = 0; i < warmup + frames; ++i) {
        const double t = 1 + i / 60.0;
        // A zoom of 1.6 that pans: the content rectangle stays, the crop moves.
        const Rect crop(300 + 2 * i, 200 + i, W / 1.6, H / 1.6);
        const auto start = Clock::now();

        auto step = Clock::now();
        background.composeInto(target, frame, crop, t);
        const double bg = msSince(step);

        const double scale = background.contentScale();
        const Point offset = background.contentOffset();
        auto map = [&](Point p) {
            return Point{offset.x + scale * (p.x - crop.minX()), offset.y + scale * (p.y - crop.minY())};
        };
        const double zoom = W / crop.width();
        QPainter painter(&target);

        step = Clock::now();
        if (auto p = cursors.position(t)) {
            const Point anchor = map(*p);
            const QImage arrow = cursors.arrowCursorImage(cursor.cursorSize / zoom);
            compositeOver(painter, H, PlacedImage{arrow, Point{anchor.x, anchor.y - arrow.height()}});
        }
        const double cur = msSince(step);

        step = Clock::now();
        if (auto ripple = cursors.frameRipple(t, crop)) {
            compositeOver(painter, H,
                          CursorRenderer::clickEffectImage(map(ripple->position), ripple->progress,
                                                           1.5 * cursor.cursorSize / zoom));
        }
        const double rip = msSince(step);

        step = Clock::now();
        if (auto caps = cursors.keystrokeOverlayImage(t, W, H, cursor.keystrokeDisplayDuration)) {
            compositeOver(painter, H, *caps);
        }
        const double key = msSince(step);

        step = Clock::now();
        if (auto b = bubble.render(cameraPicture)) compositeOver(painter, H, *b);
        const double bub = msSince(step);
        painter.end();

        if (i >= warmup) {
            total.push_back(msSince(start));
            backgroundMs.push_back(bg);
            cursorMs.push_back(cur);
            rippleMs.push_back(rip);
            keyMs.push_back(key);
            bubbleMs.push_back(bub);
        }
    }

    // Floors: one smooth scale of the frame into the content rectangle, single-threaded,
    // in the compositor's byte order and in RGBA8888.
    auto scaleFloor = [&](QImage::Format format) {
        const QImage source = frame.convertToFormat(format);
        QImage out(1920, 1080, format);
        out.fill(Qt::black);
        std::vector<double> times;
        for (int i = 0; i < 30; ++i) {
            const auto start = Clock::now();
            QPainter p(&out);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(QRectF(57.6, 32.4, 1804.8, 1015.2), source, QRectF(0, 0, 1920, 1080));
            p.end();
            times.push_back(msSince(start));
        }
        return median(times);
    };

    std::printf("threads: %d\n", QThread::idealThreadCount());
    std::printf("floor_smooth_scale_argb32pm_ms: %.2f\n", scaleFloor(QImage::Format_ARGB32_Premultiplied));
    std::printf("floor_smooth_scale_rgba8888pm_ms: %.2f\n", scaleFloor(QImage::Format_RGBA8888_Premultiplied));
    std::printf("floor_smooth_scale_rgb32_ms: %.2f\n", scaleFloor(QImage::Format_RGB32));
    std::printf("background_ms_per_frame: %.2f\n", median(backgroundMs));
    std::printf("cursor_ms_per_frame: %.3f\n", median(cursorMs));
    std::printf("ripple_ms_per_frame: %.3f\n", median(rippleMs));
    std::printf("keycaps_ms_per_frame: %.2f\n", median(keyMs));
    std::printf("bubble_ms_per_frame: %.2f\n", median(bubbleMs));
    std::printf("compose_ms_per_frame: %.2f\n", median(total));
}

}  // namespace
