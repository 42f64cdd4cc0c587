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
#include "composition_looks.h"
#include "../ui/save_grab.h"
#include "export/export_frame_composer.h"
#include "export/frame_composer_factory.h"
#include "export/placed_image.h"
#include "export/yuv_canvas.h"
#include "model/edit_project.h"
#include "platform/media/video_frame.h"

namespace {

using namespace composition_looks;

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

// The preview's looks, and crops against the frame's edges with square corners:
// the content's edge pixels sample the source's own edge.
std::vector<Look> allLooks() {
    std::vector<Look> all = looks();
    all.push_back({"zoom_at_left_edge_square", [](EditProject& p, std::vector<CursorEvent>&) {
                       noCursor(p);
                       p.appearanceSettings.backgroundStyle = BackgroundStyle::gradient;
                       p.appearanceSettings.cornerRadius = 0;
                       p.keyframes = {keyframe(Rect(0, 270, 960, 540))};
                   }});
    all.push_back({"zoom_at_top_right_no_padding", [](EditProject& p, std::vector<CursorEvent>&) {
                       noCursor(p);
                       p.appearanceSettings.backgroundStyle = BackgroundStyle::solidWhite;
                       p.appearanceSettings.padding = 0;
                       p.appearanceSettings.cornerRadius = 0;
                       p.appearanceSettings.shadowEnabled = false;
                       p.keyframes = {keyframe(Rect(1920 - 1280, 1080 - 720, 1280, 720))};
                   }});
    return all;
}

}  // namespace

// Each look composed at the export's size through both paths from the same
// decoded picture and compared as the export encodes them (the BGRA frame converted
// to yuv420p, its alpha dropped): the pictures agree to a level or two on average,
// place the content alike, and the content's inside (away from its edges) differs
// only by rounding and by how each path resamples the chroma.
TEST(YuvExportAgreement, EachLookDrawnInYuvMatchesTheBgraFrame) {
    qtTestApp();
    int row = 0;
    for (const Look& look : allLooks()) {
        const std::string name = look.name + "_" + std::to_string(row++);
        SCOPED_TRACE(name);
        EditProject project;
        look.set(project, project.cursorEvents);
        const std::optional<Size> exported =
            project.outputSettings.exportSize(look.source.width(), look.source.height());
        ASSERT_TRUE(exported.has_value());
        const Size output = *exported;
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
        std::printf("%-34s mean %.3f  max %3d  interior mean %.3f max %3d at (%d, %d)\n", name.c_str(), d.mean, d.max,
                    d.interiorMean, d.interiorMax, d.worstInterior.x(), d.worstInterior.y());
        EXPECT_LE(d.mean, 2.0);
        // Inside the content the two differ by the rounding of the conversions (about
        // 1.5 levels on average) and, at the pattern's hard colour edges, by how each
        // path resamples the chroma: up to about 32 levels on a 140-level step. The
        // content off by one source pixel shows 60 and more.
        EXPECT_LE(d.interiorMax, 40) << "at " << d.worstInterior.x() << ", " << d.worstInterior.y();

        const QString grab = QString::fromStdString(name);
        saveGrab(yuv, "export_yuv", grab + "_yuv");
        saveGrab(bgra, "export_yuv", grab + "_bgra");
        saveGrab(d.picture, "export_yuv", grab + "_difference_x8");
    }
}
