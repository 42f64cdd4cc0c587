#include "export/drawing_scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "export/camera_bubble_compositor.h"
#include "export/cursor_renderer.h"
#include "export/export_frame_composer.h"
#include "export/keystroke_overlay.h"
#include "../ui/qt_test_app.h"

namespace {

TEST(DrawingScale, ScalesTheOutputPixelLengthsOnly) {
    EditProject project;
    project.appearanceSettings.padding = 0.05;
    EXPECT_EQ(scaledForDrawing(project, 1), project);
    const EditProject half = scaledForDrawing(project, 0.5);
    EXPECT_DOUBLE_EQ(half.appearanceSettings.cornerRadius, project.appearanceSettings.cornerRadius / 2);
    EXPECT_DOUBLE_EQ(half.appearanceSettings.shadowRadius, project.appearanceSettings.shadowRadius / 2);
    EXPECT_DOUBLE_EQ(half.appearanceSettings.blurRadius, project.appearanceSettings.blurRadius / 2);
    EXPECT_DOUBLE_EQ(half.cursorSettings.cursorSize, project.cursorSettings.cursorSize / 2);
    EXPECT_DOUBLE_EQ(half.cameraSettings.borderWidth, project.cameraSettings.borderWidth / 2);
    EXPECT_DOUBLE_EQ(half.cameraSettings.cornerRadius, project.cameraSettings.cornerRadius / 2);
    EXPECT_DOUBLE_EQ(half.appearanceSettings.padding, 0.05);  // fractions stay
    EXPECT_EQ(scaledForDrawing(project, std::nan("")), project);
}

// A canvas drawn far larger than a tiny export (or far smaller than a huge one) gives
// any scale at all; every length made from it stays bounded where it is made.
TEST(DrawingScale, EveryLengthMadeFromAScaleIsBounded) {
    qtTestApp();
    const double inf = std::numeric_limits<double>::infinity();
    struct Held {
        double scale, checked;
    } held[] = {{1, 1}, {0.5, 0.5}, {64, 64}, {4e302, kMaxDrawingScale}, {1e-300, kMinDrawingScale},
                {0, 1}, {-3, 1},    {inf, 1}, {std::nan(""), 1},         {5e-324, kMinDrawingScale}};
    for (const Held& h : held) EXPECT_EQ(checkedDrawingScale(h.scale), h.checked) << h.scale;
    EXPECT_EQ(drawingScaleFor(320, 1e-200), kMaxDrawingScale);
    EXPECT_EQ(drawingScaleFor(320, 0), 1);
    EXPECT_EQ(drawingScaleFor(640, 1280), 0.5);

    // Stored lengths past their bounds are held before they are scaled.
    EditProject project;
    project.appearanceSettings.cornerRadius = 1e308;
    project.cursorSettings.cursorSize = -1e308;
    project.cameraSettings.borderWidth = 5e-324;
    const EditProject scaled = scaledForDrawing(project, 0.5);
    EXPECT_EQ(scaled.appearanceSettings.cornerRadius, AppearanceSettings::kMaxRadius / 2);
    EXPECT_EQ(scaled.cursorSettings.cursorSize, 0);
    EXPECT_TRUE(std::isfinite(scaled.cameraSettings.borderWidth));

    for (const double scale : {4e302, 1e6, 1e-300}) {
        SCOPED_TRACE(scale);
        const double k = checkedDrawingScale(scale);
        // The camera bubble's shadow: reach and image.
        CameraSettings camera;
        camera.enabled = true;
        camera.shadowEnabled = true;
        const CameraOverlayRenderer bubble(camera, {320, 200}, scale);
        EXPECT_LE(bubble.shadowReach(), CameraOverlayRenderer::kShadowReach * kMaxDrawingScale);
        EXPECT_LE(bubble.shadowReach(), 320);  // no farther than the output's longer side
        QImage picture(64, 48, kCompositeFormat);
        picture.fill(Qt::green);
        const std::optional<PlacedImage> placed = bubble.render(picture);
        ASSERT_TRUE(placed.has_value());
        EXPECT_LE(placed->image.width(), 320 * camera.sizeFraction + 2 * 320 + 1);

        // The key caps: no taller than the frame they stand in.
        KeystrokeOverlay::ShadowCache cache;
        const std::optional<PlacedImage> caps =
            KeystrokeOverlay::render({{"⌘", "K", 0}}, 320, 200, 2, KeystrokeSize::large, scale, cache);
        if (caps) {
            EXPECT_LE(caps->image.width(), 320);
            EXPECT_LE(caps->image.height(), 200);
        }

        // The circle cursor's dot and its shadow's blur.
        CursorSettings cursor;
        CursorRenderer renderer({}, 200, cursor, {}, {});
        renderer.setDrawingScale(scale);
        EXPECT_EQ(renderer.drawingScale(), k);
        const QImage dot = renderer.circleCursorImage(cursor.cursorSize * k);
        EXPECT_LE(dot.width(), cursor.cursorSize * kMaxDrawingScale + 1);
    }
}

ExportFrameComposer composer(const AppearanceSettings& appearance) {
    CursorSettings cursor;
    cursor.showCursor = false;
    cursor.showClickEffect = false;
    cursor.showKeystrokes = false;
    ExportCompositionSetup setup{{}, 400, 200, Size{200, 100}, 2.5};
    return ExportFrameComposer(setup, BackgroundRenderer(appearance, Size{200, 100}),
                               CursorRenderer({}, 200, cursor, {}, {}), std::nullopt);
}

TEST(ComposerReadBack, PlacementAndSeparateWallpaperTime) {
    qtTestApp();
    AppearanceSettings appearance;
    appearance.backgroundStyle = BackgroundStyle::wallpaper;
    appearance.animateBackground = true;
    appearance.padding = 0.1;
    appearance.shadowEnabled = false;
    QImage frame(400, 200, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::gray);

    ExportFrameComposer a = composer(appearance);
    QImage atFive;
    a.compose(atFive, frame, 5.0, QImage());
    EXPECT_EQ(a.lastContentRect(), Rect(20, 10, 160, 80));
    EXPECT_DOUBLE_EQ(a.lastContentScale(), 0.4);
    EXPECT_EQ(a.lastContentOffset(), (Point{20, 10}));

    // The wallpaper drawn at its own time: frame time 0, wallpaper time 5 gives the
    // picture of time 5; without it the frame's time decides, as in an export.
    ExportFrameComposer b = composer(appearance);
    QImage separate;
    b.setWallpaperTime(5.0);
    b.compose(separate, frame, 0.0, QImage());
    EXPECT_EQ(separate, atFive);
    b.setWallpaperTime(std::nullopt);
    QImage atZero;
    b.compose(atZero, frame, 0.0, QImage());
    EXPECT_NE(atZero, atFive);
}

}  // namespace
