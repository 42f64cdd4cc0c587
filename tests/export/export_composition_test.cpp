#include <cmath>

#include <gtest/gtest.h>

#include "export/camera_bubble_compositor.h"
#include "export/video_export_service.h"
#include "export_fixture.h"

using namespace export_test;

namespace {

bool isWhite(int grey) { return grey > 200; }

}  // namespace

TEST_F(ExportTest, ZoomScalesTheContentAndPlacesAndShrinksTheCursor) {
    writeRecording(recording() / "video.mov", {1.0, 30, {}});
    EditProject project = plainProject(recording(), 30);
    project.cursorSettings.showCursor = true;
    project.cursorSettings.cursorStyle = CursorStyle::circle;
    project.cursorSettings.cursorSize = 20;
    project.cursorSettings.smoothingPreset = CursorSmoothingPreset::none;
    // Recorded at (220, 50) from the top-left: (220, 130) with y up.
    CursorEvent at;
    at.timestamp = 0;
    at.x = 220;
    at.y = 50;
    project.cursorEvents = {at};
    project.videoHeight = kHeight;
    // Zoom 2 into the top-right quarter from 0.5 s on.
    ZoomKeyframe zoom;
    zoom.timestamp = 0.5;
    zoom.endTime = 1.0;
    zoom.rect = Rect(160, 90, 160, 90);
    zoom.transitionDuration = 0;
    project.keyframes = {zoom};
    VideoExportService service(logFile());
    ASSERT_TRUE(service.exportProject(project, out(), {}).ok());
    const auto frames = readFrames(out());
    ASSERT_EQ(frames.size(), 30u);

    // Unzoomed (frame 6): the dot, 20 px across, centred on the recorded point.
    const VideoFrame& plain = frames[6].bgra;
    EXPECT_EQ(frames[6].index, 6);
    EXPECT_TRUE(isWhite(greyAt(plain, 220, 50)));
    EXPECT_TRUE(isWhite(greyAt(plain, 220 + 7, 50)));
    EXPECT_NEAR(greyAt(plain, 220 + 14, 50), 128, 12);

    // Zoomed (frame 24): the point lands at (120, 80) y up = row 100, and the dot
    // is half as large; the old place shows content.
    const VideoFrame& zoomed = frames[24].bgra;
    EXPECT_TRUE(isWhite(greyAt(zoomed, 120, 100)));
    EXPECT_TRUE(isWhite(greyAt(zoomed, 120 + 2, 100)));
    EXPECT_FALSE(isWhite(greyAt(zoomed, 120 + 5, 100)));
    EXPECT_FALSE(isWhite(greyAt(zoomed, 220, 50)));
    // The content is the right half of the pattern, twice as wide: blocks 6…11,
    // the low six bits of 24 (011000).
    for (int b = 0; b < 6; ++b) {
        const int x = (2 * b + 1) * kWidth / 12;
        const bool bit = (24 >> (5 - b)) & 1;
        EXPECT_EQ(isWhite(greyAt(zoomed, x, 40)), bit) << "block " << 6 + b;
    }
}

TEST_F(ExportTest, CameraBubbleShowsTheFirstCameraFrameAtOrAfterEachFrameTime) {
    writeRecording(recording() / "video.mov", {2.0, 30, {}});
    writeCamera(recording() / "camera.mov", 12, 10);  // camera frame c at c/10 + delay
    struct Sample {
        int outputFrame;
        int cameraFrame;  // -1: no bubble
    };
    struct Case {
        const char* name;
        bool enabled;
        std::vector<std::pair<double, double>> cuts;
        std::vector<Sample> samples;
    };
    const Case cases[] = {
        {"untrimmed, 0.5 s delay",
         true,
         {},
         {{0, 0}, {10, 0}, {15, 0}, {16, 1}, {30, 5}, {45, 10}, {50, 11}, {59, 11}}},
        // Range [0, 0.6) never reaches camera frame 1 (at 0.6 s, the range's end);
        // range [1.0, 2.0) starts with the camera frame at 1.0 s.
        {"cut from 0.6 to 1.0", true, {{0.6, 1.0}}, {{17, 0}, {18, 5}, {19, 6}}},
        {"switched off", false, {}, {{30, -1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditProject project = plainProject(recording(), 30);
        project.cameraStartDelay = 0.5;
        project.cameraSettings.enabled = c.enabled;
        project.cameraSettings.sizeFraction = 0.4;
        project.cameraSettings.borderWidth = 0;
        project.cameraSettings.shadowEnabled = false;
        for (auto [s, e] : c.cuts) {
            project.trimState.cutSegments.push_back(TimeRange{Uuid::generate(), s, e});
        }
        VideoExportService service(logFile());
        ASSERT_TRUE(service.exportProject(project, out(), {}).ok());
        const auto frames = readFrames(out());
        const Rect bubble = CameraOverlayRenderer(project.cameraSettings, {kWidth, kHeight}).bubbleRect();
        const int cx = int(bubble.midX());
        const int cy = kHeight - int(bubble.midY());
        for (const Sample& s : c.samples) {
            ASSERT_LT(size_t(s.outputFrame), frames.size());
            const int grey = greyAt(frames[s.outputFrame].bgra, cx, cy);
            if (s.cameraFrame < 0) {
                EXPECT_NEAR(grey, 128, 8) << "frame " << s.outputFrame;  // the screen's grey
            } else {
                EXPECT_NEAR(grey, cameraGrey(s.cameraFrame), 7) << "frame " << s.outputFrame;
            }
        }
        fs::remove(out());
    }
}
