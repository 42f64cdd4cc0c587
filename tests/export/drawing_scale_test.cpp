#include "export/drawing_scale.h"

#include <gtest/gtest.h>

#include "export/export_frame_composer.h"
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
