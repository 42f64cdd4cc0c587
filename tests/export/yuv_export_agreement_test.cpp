// The export's two drawing paths, straight into yuv420p from the decoded picture
// and in BGRA with QPainter then converted, hold each look to the same picture.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QPainter>

#include "../ui/qt_test_app.h"
#include "../ui/save_grab.h"
#include "export/export_frame_composer.h"
#include "export/frame_composer_factory.h"
#include "export/placed_image.h"
#include "export/yuv_canvas.h"
#include "model/edit_project.h"
#include "platform/media/video_frame.h"

namespace {

// A screen frame with structure everywhere: a diagonal ramp and a grid.
QImage testFrame(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const bool grid = (x / 60 + y / 60) % 2 == 0;
            line[x] = qRgb(x * 255 / w, y * 255 / h, grid ? 200 : 60);
        }
    }
    return image;
}

QImage cameraFrame() {
    QImage image(640, 480, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(230, 180, 60));
    QPainter painter(&image);
    painter.fillRect(QRect(200, 120, 240, 240), QColor(30, 60, 200));
    return image;
}

VideoFrame toYuv(const QImage& image) {
    VideoFrame yuv = VideoFrame::allocate(image.width(), image.height(), PixelFormat::yuv420p);
    FrameConverter converter;
    EXPECT_TRUE(converter.convertBgra(image.constBits(), static_cast<int>(image.bytesPerLine()), image.width(),
                                      image.height(), yuv));
    return yuv;
}

QImage toImage(const VideoFrame& yuv) {
    VideoFrame bgra = VideoFrame::allocate(yuv.width(), yuv.height(), PixelFormat::bgra);
    FrameConverter converter;
    EXPECT_TRUE(converter.convert(yuv, bgra));
    return bgra.wrapAsOpaqueImage().copy();
}

struct Differences {
    double mean = 0;      // over the whole picture, per channel
    int max = 0;          // over the whole picture
    int interiorMax = 0;  // inside `interior`
    double interiorMean = 0;
    QPoint worstInterior;  // where interiorMax lies
    QImage picture;        // |a - b| x 8 per channel, for a person to look at
};

// `interior`: the pixels whose largest difference counts as the interior's.
Differences differences(const QImage& a, const QImage& b, const std::function<bool(int, int)>& interior) {
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    Differences d;
    d.picture = QImage(x.size(), QImage::Format_RGB32);
    double sum = 0, interiorSum = 0;
    int64_t interiorCount = 0;
    for (int row = 0; row < x.height(); ++row) {
        const QRgb* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const QRgb* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        auto* out = reinterpret_cast<QRgb*>(d.picture.scanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            const int dr = std::abs(qRed(p[col]) - qRed(q[col]));
            const int dg = std::abs(qGreen(p[col]) - qGreen(q[col]));
            const int db = std::abs(qBlue(p[col]) - qBlue(q[col]));
            sum += dr + dg + db;
            const int m = std::max({dr, dg, db});
            d.max = std::max(d.max, m);
            if (interior(col, row)) {
                interiorSum += dr + dg + db;
                ++interiorCount;
                if (m > d.interiorMax) {
                    d.interiorMax = m;
                    d.worstInterior = QPoint(col, row);
                }
            }
            out[col] = qRgb(std::min(255, dr * 8), std::min(255, dg * 8), std::min(255, db * 8));
        }
    }
    d.mean = sum / (3.0 * x.width() * x.height());
    d.interiorMean = interiorCount ? interiorSum / (3.0 * double(interiorCount)) : 0;
    return d;
}

ZoomKeyframe keyframe(Rect rect, double start = 0, double end = 5) {
    ZoomKeyframe k;
    k.timestamp = start;
    k.endTime = end;
    k.rect = rect;
    k.transitionDuration = 0;
    return k;
}

CursorEvent event(double t, double x, double y, CursorEventType type = CursorEventType::move) {
    CursorEvent e;
    e.timestamp = t;
    e.x = x;
    e.y = y;
    e.eventType = type;
    return e;
}

CursorEvent key(double t, const char* character, std::optional<std::uint64_t> modifiers = std::nullopt) {
    CursorEvent e = event(t, 0, 0, CursorEventType::keyDown);
    e.keyCharacter = character;
    e.keyModifiers = modifiers;
    return e;
}

void noCursor(EditProject& p) {
    p.cursorSettings.showCursor = false;
    p.cursorSettings.showClickEffect = false;
}

struct Look {
    std::string name;
    std::function<void(EditProject&)> set;
    QSize source = {1920, 1080};
    double time = 1.0;
    bool camera = false;
};

std::vector<Look> looks() {
    std::vector<Look> looks = {
        {"gradient_45",
         [](EditProject& p) {
             noCursor(p);
             p.appearanceSettings.backgroundStyle = BackgroundStyle::gradient;
             p.appearanceSettings.gradientPresetIndex = 1;  // 45°
             p.appearanceSettings.padding = 0.08;
             p.appearanceSettings.shadowEnabled = true;
             p.appearanceSettings.cornerRadius = 30;
         }},
        {"wallpaper_animated",
         [](EditProject& p) {
             noCursor(p);
             p.appearanceSettings.backgroundStyle = BackgroundStyle::wallpaper;
             p.appearanceSettings.animateBackground = true;
             p.appearanceSettings.padding = 0.05;
         }},
        {"blur",
         [](EditProject& p) {
             noCursor(p);
             p.appearanceSettings.backgroundStyle = BackgroundStyle::blur;
             p.appearanceSettings.padding = 0.1;
         }},
        {"panning_cursor_ripple",
         [](EditProject& p) {
             p.appearanceSettings.backgroundStyle = BackgroundStyle::solidCustom;
             p.cursorSettings.showCursor = true;
             p.cursorSettings.cursorStyle = CursorStyle::circle;
             p.cursorSettings.cursorSize = 40;
             p.cursorSettings.showClickEffect = true;
             p.cursorSettings.smoothingPreset = CursorSmoothingPreset::none;
             ZoomKeyframe k = keyframe(Rect(200, 200, 960, 540));
             k.waypoints = {ZoomWaypoint{2.0, 1300, 600}};
             p.keyframes = {k};
             p.cursorEvents = {event(0, 700, 500), event(1.1, 760, 540, CursorEventType::leftClick),
                               event(1.3, 800, 560)};
         },
         {1920, 1080},
         1.2},
        {"zoomed_4_3_source",
         [](EditProject& p) {
             noCursor(p);
             p.appearanceSettings.backgroundStyle = BackgroundStyle::solidBlack;
             p.keyframes = {keyframe(Rect(400, 300, 800, 600))};
         },
         {1600, 1200}},
        // Crops against the frame's edges, square corners: the content's edge pixels
        // sample the source's own edge.
        {"zoom_at_left_edge_square",
         [](EditProject& p) {
             noCursor(p);
             p.appearanceSettings.backgroundStyle = BackgroundStyle::gradient;
             p.appearanceSettings.cornerRadius = 0;
             p.keyframes = {keyframe(Rect(0, 270, 960, 540))};
         }},
        {"zoom_at_top_right_no_padding",
         [](EditProject& p) {
             noCursor(p);
             p.appearanceSettings.backgroundStyle = BackgroundStyle::solidWhite;
             p.appearanceSettings.padding = 0;
             p.appearanceSettings.cornerRadius = 0;
             p.appearanceSettings.shadowEnabled = false;
             p.keyframes = {keyframe(Rect(1920 - 1280, 1080 - 720, 1280, 720))};
         }},
    };
    for (auto [corner, name] :
         {std::pair{CameraPosition::bottomRight, "bottom_right"}, std::pair{CameraPosition::bottomLeft, "bottom_left"},
          std::pair{CameraPosition::topRight, "top_right"}, std::pair{CameraPosition::topLeft, "top_left"}}) {
        looks.push_back({std::string("key_caps_and_bubble_") + name,
                         [corner](EditProject& p) {
                             noCursor(p);
                             p.appearanceSettings.backgroundStyle = BackgroundStyle::solidWhite;
                             p.cursorSettings.showKeystrokes = true;
                             p.cursorSettings.keystrokeSize = KeystrokeSize::large;
                             p.cameraSettings.enabled = true;
                             p.cameraSettings.position = corner;
                             p.cameraSettings.sizeFraction = 0.3;
                             p.cursorEvents = {key(0.5, "s", 0x100000), key(0.7, "Return"), key(0.9, "k", 0x60000)};
                         },
                         {1920, 1080},
                         1.0,
                         true});
    }
    return looks;
}

}  // namespace

// Each look composed at the export's size through both paths from the same
// decoded picture and compared as the export encodes them (the BGRA frame converted
// to yuv420p, its alpha dropped): the pictures agree to a level or two on average,
// place the content alike, and the content's inside (away from its edges) differs
// only by rounding and by how each path resamples the chroma.
TEST(YuvExportAgreement, EachLookDrawnInYuvMatchesTheBgraFrame) {
    qtTestApp();
    for (const Look& look : looks()) {
        SCOPED_TRACE(look.name);
        EditProject project;
        look.set(project);
        const Size output = project.outputSettings.checkedOutputSize(look.source.width(), look.source.height());
        FrameComposerSetup setup;
        setup.sourceSize = Size{double(look.source.width()), double(look.source.height())};
        setup.outputSize = output;
        setup.sourceDuration = 10;
        setup.hasCameraRecording = look.camera;
        ExportFrameComposer viaBgra = makeFrameComposer(project, setup);
        ExportFrameComposer viaYuv = makeFrameComposer(project, setup);
        const std::optional<PlacedImage> bubble =
            look.camera ? viaBgra.cameraBubble(cameraFrame()) : std::optional<PlacedImage>();
        if (look.camera) {
            ASSERT_TRUE(bubble.has_value());
        }

        // Both start from the decoded yuv420p picture: the BGRA path from it converted.
        const VideoFrame decoded = toYuv(testFrame(look.source.width(), look.source.height()));
        ASSERT_FALSE(decoded.isEmpty());
        const QImage decodedBgra = toImage(decoded);

        QImage composed;
        viaBgra.compose(composed, decodedBgra, look.time, bubble);
        ASSERT_EQ(composed.size(), QSize(int(output.width), int(output.height)));
        // What the export encodes of it: converted to yuv420p, alpha dropped.
        const QImage bgra = toImage(toYuv(composed));

        VideoFrame target = VideoFrame::allocate(int(output.width), int(output.height), PixelFormat::yuv420p);
        ASSERT_FALSE(target.isEmpty());
        // What was there before must not show through anywhere.
        for (int i = 0; i < 3; ++i) {
            std::memset(target.data(i), 0xA5,
                        size_t(target.stride(i)) * (i == 0 ? target.height() : target.height() / 2));
        }
        YuvCanvas canvas(target);
        viaYuv.compose(canvas, decoded, look.time, bubble);
        const QImage yuv = toImage(target);

        EXPECT_EQ(viaYuv.lastContentRect(), viaBgra.lastContentRect());
        EXPECT_EQ(viaYuv.lastCrop(), viaBgra.lastCrop());

        // The content's inside in image rows: 4 px in from its edges, away from the
        // rounded corners.
        const Rect& c = viaBgra.lastContentRect();
        const QRectF content(c.minX(), output.height - c.maxY(), c.width(), c.height());
        const double inset = 4;
        const double corner = project.appearanceSettings.cornerRadius + inset;
        const QRectF inside = content.adjusted(inset, inset, -inset, -inset);
        const auto interior = [&](int x, int y) {
            const QPointF p(x + 0.5, y + 0.5);
            if (!inside.contains(p)) return false;
            const bool nearSide = p.x() < content.left() + corner || p.x() > content.right() - corner;
            const bool nearEnd = p.y() < content.top() + corner || p.y() > content.bottom() - corner;
            return !(nearSide && nearEnd);
        };
        const Differences d = differences(yuv, bgra, interior);
        std::printf("%-34s mean %.3f  max %3d  interior mean %.3f max %3d at (%d, %d)\n", look.name.c_str(), d.mean,
                    d.max, d.interiorMean, d.interiorMax, d.worstInterior.x(), d.worstInterior.y());
        EXPECT_LE(d.mean, 2.0);
        // Inside the content the two differ by the rounding of the conversions (about
        // 1.5 levels on average) and, at the pattern's hard colour edges, by how each
        // path resamples the chroma: up to about 32 levels on a 140-level step. The
        // content off by one source pixel shows 60 and more.
        EXPECT_LE(d.interiorMax, 40) << "at " << d.worstInterior.x() << ", " << d.worstInterior.y();

        const QString name = QString::fromStdString(look.name);
        saveGrab(yuv, "export_yuv", name + "_yuv");
        saveGrab(bgra, "export_yuv", name + "_bgra");
        saveGrab(d.picture, "export_yuv", name + "_difference_x8");
    }
}
