#include "export/camera_bubble_compositor.h"

#include <cmath>

#include <gtest/gtest.h>

#include <QPainter>

namespace {

CameraSettings bubble(CameraPosition position = CameraPosition::bottomRight) {
    CameraSettings s;
    s.enabled = true;
    s.position = position;
    s.shadowEnabled = false;
    s.borderWidth = 0;
    return s;
}

// A camera picture with a red strip on each end of its longer side and green between:
// the strips are exactly what the square bubble must cut away.
QImage stripedCamera(int w, int h) {
    QImage image(w, h, kCompositeFormat);
    image.fill(Qt::green);
    QPainter p(&image);
    const int cut = std::abs(w - h) / 2;
    if (w > h) {
        p.fillRect(0, 0, cut, h, Qt::red);
        p.fillRect(w - cut, 0, cut, h, Qt::red);
    } else {
        p.fillRect(0, 0, w, cut, Qt::red);
        p.fillRect(0, h - cut, w, cut, Qt::red);
    }
    return image;
}

// The pixel of a placed image at output point (x, y), y up; transparent outside it.
QRgb at(const PlacedImage& placed, double x, double yUp) {
    const QPointF p = toImagePoint(Point{x - placed.origin.x, yUp - placed.origin.y}, placed.image.height());
    const QPoint pixel(static_cast<int>(std::floor(p.x())), static_cast<int>(std::floor(p.y())));
    return placed.image.rect().contains(pixel) ? placed.image.pixel(pixel) : 0;
}

}  // namespace

TEST(CameraOverlayRenderer, BubbleStandsInItsCorner) {
    struct Case {
        CameraPosition position;
        Rect expected;
    };
    // 1920 x 1080, side 0.2 and margin 0.03 of the width: 384 and 57.6.
    const Case cases[] = {
        {CameraPosition::bottomRight, Rect(1478.4, 57.6, 384, 384)},
        {CameraPosition::bottomLeft, Rect(57.6, 57.6, 384, 384)},
        {CameraPosition::topRight, Rect(1478.4, 638.4, 384, 384)},
        {CameraPosition::topLeft, Rect(57.6, 638.4, 384, 384)},
    };
    for (bool shadow : {false, true}) {
        for (const Case& c : cases) {
            CameraSettings s = bubble(c.position);
            s.shadowEnabled = shadow;
            CameraOverlayRenderer renderer(s, {1920, 1080});
            const Rect r = renderer.bubbleRect();
            const std::string name = std::string(storedString(c.position)) + (shadow ? ", shadow" : "");
            EXPECT_NEAR(r.origin.x, c.expected.origin.x, 1e-9) << name;
            EXPECT_NEAR(r.origin.y, c.expected.origin.y, 1e-9) << name;
            EXPECT_EQ(r.size, c.expected.size) << name;
            const auto placed = renderer.render(stripedCamera(640, 480));
            ASSERT_TRUE(placed) << name;
            const double reach = shadow ? CameraOverlayRenderer::kShadowReach : 0;
            EXPECT_NEAR(placed->origin.x, c.expected.origin.x - reach, 1e-9) << name;
            EXPECT_NEAR(placed->origin.y, c.expected.origin.y - reach, 1e-9) << name;
            EXPECT_EQ(placed->image.width(), 384 + 2 * reach) << name;
            // The middle of the bubble shows the camera.
            EXPECT_EQ(at(*placed, c.expected.midX(), c.expected.midY()), qRgb(0, 255, 0)) << name;
        }
    }
}

// The centre of the picture fills the square: the longer side loses equal strips.
// A square of the bubble's own size is not scaled; the bubble still outlives the
// picture (a temporary here).
TEST(CameraOverlayRenderer, CentreOfThePictureFillsTheSquare) {
    for (QSize camera :
         {QSize(1280, 720), QSize(720, 1280), QSize(300, 300), QSize(64, 48), QSize(200, 200), QSize(250, 200)}) {
        CameraSettings s = bubble(CameraPosition::bottomLeft);
        s.cornerRadius = 0;
        CameraOverlayRenderer renderer(s, {1000, 1000});
        const auto placed = renderer.render(stripedCamera(camera.width(), camera.height()));
        ASSERT_TRUE(placed);
        const QImage& image = placed->image;
        ASSERT_EQ(image.size(), QSize(200, 200));
        int red = 0;
        for (int i = 0; i < 200; ++i) {
            for (QPoint p : {QPoint(i, 0), QPoint(i, 199), QPoint(0, i), QPoint(199, i)}) {
                if (qRed(image.pixel(p)) > 64) ++red;
            }
        }
        EXPECT_EQ(red, 0) << camera.width() << "x" << camera.height();
        EXPECT_EQ(image.pixel(1, 1), qRgb(0, 255, 0));
    }
}

TEST(CameraOverlayRenderer, CornerRadiusBorderAndShadow) {
    CameraSettings square = bubble(CameraPosition::bottomLeft);
    square.cornerRadius = 0;
    const auto squared = CameraOverlayRenderer(square, {1000, 1000}).render(stripedCamera(400, 400));
    ASSERT_TRUE(squared);
    EXPECT_EQ(qAlpha(squared->image.pixel(0, 0)), 255);

    // The default radius 1000 is held at half the side: a circle.
    CameraSettings round = bubble(CameraPosition::bottomLeft);
    CameraOverlayRenderer circle(round, {1000, 1000});
    EXPECT_EQ(circle.shapeRadius(), 100);
    const auto rounded = circle.render(stripedCamera(400, 400));
    ASSERT_TRUE(rounded);
    EXPECT_EQ(qAlpha(rounded->image.pixel(5, 5)), 0);
    EXPECT_EQ(qAlpha(rounded->image.pixel(28, 28)), 0);  // the arc crosses the diagonal at 29.3
    EXPECT_EQ(qAlpha(rounded->image.pixel(31, 31)), 255);
    EXPECT_EQ(rounded->image.pixel(100, 1), qRgb(0, 255, 0));

    // A 4-pixel border lies in the outer 4 pixels; none at width 0.
    CameraSettings bordered = square;
    bordered.borderWidth = 4;
    bordered.borderColor = {0, 0, 1, 1};
    const auto framed = CameraOverlayRenderer(bordered, {1000, 1000}).render(stripedCamera(400, 400));
    ASSERT_TRUE(framed);
    for (int x : {0, 3}) EXPECT_EQ(framed->image.pixel(x, 100), qRgb(0, 0, 255)) << x;
    EXPECT_EQ(framed->image.pixel(4, 100), qRgb(0, 255, 0));
    EXPECT_EQ(squared->image.pixel(0, 100), qRgb(0, 255, 0));

    // The shadow: black at 0.4 blurred by 8, reaching 24 pixels beyond the square.
    CameraSettings shadowed = square;
    shadowed.shadowEnabled = true;
    const auto shadow = CameraOverlayRenderer(shadowed, {1000, 1000}).render(stripedCamera(400, 400));
    ASSERT_TRUE(shadow);
    ASSERT_EQ(shadow->image.size(), QSize(248, 248));
    const QImage& s = shadow->image;
    EXPECT_NEAR(qAlpha(s.pixel(23, 124)), 0.4 * 255 * 0.5 * std::erfc(0.5 / (8 * std::sqrt(2.0))), 3);
    EXPECT_NEAR(qAlpha(s.pixel(15, 124)), 0.4 * 255 * 0.5 * std::erfc(8.5 / (8 * std::sqrt(2.0))), 3);
    EXPECT_LE(qAlpha(s.pixel(0, 124)), 1);
    EXPECT_EQ(qRed(s.pixel(15, 124)), 0);
    EXPECT_EQ(s.pixel(124, 124), qRgb(0, 255, 0));
}

TEST(CameraOverlayRenderer, NoBubbleWithoutASide) {
    CameraSettings s = bubble();
    s.sizeFraction = 0;
    EXPECT_FALSE(CameraOverlayRenderer(s, {1920, 1080}).render(stripedCamera(64, 48)));
    EXPECT_FALSE(CameraOverlayRenderer(bubble(), {1920, 1080}).render(QImage()));
    // Huge numbers from a file are bounded, not allocated.
    CameraSettings huge = bubble();
    huge.sizeFraction = 1e9;
    huge.borderWidth = 1e9;
    huge.cornerRadius = -5;
    CameraOverlayRenderer bounded(huge, {640, 360});
    EXPECT_EQ(bounded.side(), 640);
    EXPECT_EQ(bounded.shapeRadius(), 0);
    EXPECT_EQ(CameraOverlayRenderer(bubble(), {1e12, 1080}).outputSize().width, 16384);
}
