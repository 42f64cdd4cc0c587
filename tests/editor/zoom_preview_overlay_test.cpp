/*
 * Checks how zoom rectangles are placed on screen. videoRectToViewRect maps a rectangle in video
 * pixels, with y counted from the bottom, into a view where the video is fitted by aspect ratio
 * and centred, with y counted from the top. paintZoomPreviewOverlay uses that placement to darken
 * everything outside the keyframe rectangle active at the given time. When no keyframe covers that
 * time, it leaves the picture untouched.
 */
#include "editor/zoom_preview_overlay.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace {

TEST(VideoRectToViewRect, AspectFitPlacementWithTheYFlip) {
    struct Case {
        const char* name;
        Rect rect;
        Size video;
        QSizeF view;
        QRectF expected;
    };
    const Case cases[] = {
        {"wide video in a square view", Rect(0, 0, 1920, 1080), {1920, 1080}, {400, 400}, QRectF(0, 87.5, 400, 225)},
        {"tall video in a wide view",
         Rect(0, 0, 1080, 1920),
         {1080, 1920},
         {400, 300},
         QRectF(115.625, 0, 168.75, 300)},
        {"bottom-left quarter lands lower-left",
         Rect(0, 0, 960, 540),
         {1920, 1080},
         {1920, 1080},
         QRectF(0, 540, 960, 540)},
        {"equal aspects: plain scale", Rect(480, 270, 960, 540), {1920, 1080}, {960, 540}, QRectF(240, 135, 480, 270)},
        {"crop taller than the video reaches above it",
         Rect(0, 0, 960, 1440),
         {1920, 1080},
         {1920, 1080},
         QRectF(0, -360, 960, 1440)},
        {"negative extents are magnitudes",
         Rect(960, 540, -960, -540),
         {1920, 1080},
         {1920, 1080},
         QRectF(960, 0, 960, 540)},
    };
    for (const Case& c : cases) {
        // The arguments are the rectangle, the video width and height, then the view width and
        // height.
        const QRectF r = videoRectToViewRect(c.rect, c.video.width, c.video.height, c.view.width(), c.view.height());
        EXPECT_NEAR(r.x(), c.expected.x(), 1e-9) << c.name;
        EXPECT_NEAR(r.y(), c.expected.y(), 1e-9) << c.name;
        EXPECT_NEAR(r.width(), c.expected.width(), 1e-9) << c.name;
        EXPECT_NEAR(r.height(), c.expected.height(), 1e-9) << c.name;
    }
}

TEST(ZoomPreviewOverlay, DarkensOutsideTheCropOnly) {
    // At time 2 the keyframe from 1 to 3 is active, and a transition of 0 leaves no ramp, so the
    // full crop applies.
    ZoomKeyframe keyframe;
    keyframe.timestamp = 1;
    keyframe.endTime = 3;
    keyframe.rect = Rect(0, 0, 960, 540);  // bottom-left quarter, zoom 2
    keyframe.transitionDuration = 0;
    // 400 × 225 has the video's 16:9 aspect, so the picture fills the view with no bars.
    QImage image(400, 225, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        paintZoomPreviewOverlay(painter, QRectF(0, 0, 400, 225), {keyframe}, {1920, 1080}, 2.0, 16.0 / 9.0);
    }
    // Pixel (100, 170) is left of 200 and below 112.5, which is inside the bottom-left quarter
    // once y is flipped.
    const QColor inside = image.pixelColor(100, 170);  // lower-left quarter of the view
    const QColor outside = image.pixelColor(300, 50);
    EXPECT_EQ(inside, QColor(Qt::white));
    // 255 × (1 − 0.4) = 153, with slack for rounding.
    EXPECT_NEAR(outside.red(), 153, 2);  // white under black at 40 %

    // No keyframe at the time: nothing of the picture is darkened.
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        // Time 5 is after the keyframe's end at 3.
        paintZoomPreviewOverlay(painter, QRectF(0, 0, 400, 225), {keyframe}, {1920, 1080}, 5.0, 16.0 / 9.0);
    }
    EXPECT_EQ(image.pixelColor(200, 112), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(300, 50), QColor(Qt::white));
}

}  // namespace
