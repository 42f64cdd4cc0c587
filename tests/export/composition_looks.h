// The looks the frame composers are held to one picture on (the preview's canvas
// against the export, the export's yuv420p drawing against its BGRA one), the
// frames they draw from, and the round trip through yuv420p the export's frames take.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "model/edit_project.h"
#include "platform/media/video_frame.h"
#include "cursor_events.h"

namespace composition_looks {

// A screen frame with structure everywhere: a diagonal ramp and a grid.
inline QImage testFrame(int w, int h) {
    // Red rises with x and green with y across the frame, while blue alternates between 200 and 60
    // in 60-pixel checker squares. For example, in a 1920-wide frame the pixel (90, 30) has x/60 +
    // y/60 = 1, which is odd, so its blue is 60 and its red is 90*255/1920 = 11.
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        // Writing QRgb values straight into the scan line works because this format stores one
        // 32-bit word per pixel. qRgb sets alpha to 255, so the premultiplied values equal the
        // plain ones.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const bool grid = (x / 60 + y / 60) % 2 == 0;
            line[x] = qRgb(x * 255 / w, y * 255 / h, grid ? 200 : 60);
        }
    }
    return image;
}

// The 240-pixel blue square spans x 200 to 440 and y 120 to 360, which centres it in the 640 x 480
// picture. A bubble that keeps the centre of the picture therefore shows blue framed by orange.
inline QImage cameraFrame() {
    QImage image(640, 480, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(230, 180, 60));
    QPainter painter(&image);
    painter.fillRect(QRect(200, 120, 240, 240), QColor(30, 60, 200));
    return image;
}

// A transition of 0 makes the zoom hold its rect for the whole span at once. The default span of 0
// to 5 s covers every look's composing time.
inline ZoomKeyframe keyframe(Rect rect, double start = 0, double end = 5) {
    ZoomKeyframe k;
    k.timestamp = start;
    k.endTime = end;
    k.rect = rect;
    k.transitionDuration = 0;
    return k;
}

// Each key press is recorded at the origin. Leaving modifiers as nullopt records a key without
// any.
inline CursorEvent key(double t, const char* character, std::optional<std::uint64_t> modifiers = std::nullopt) {
    CursorEvent e = event(t, 0, 0, CursorEventType::keyDown);
    e.keyCharacter = character;
    e.keyModifiers = modifiers;
    return e;
}

// Turns off both the cursor and its click ripples, so only the look's other settings differ in the
// picture.
inline void noCursor(EditProject& p) {
    p.cursorSettings.showCursor = false;
    p.cursorSettings.showClickEffect = false;
}

// source is the screen frame's size, time is the moment composed, and camera says whether a camera
// frame is supplied.
struct Look {
    std::string name;
    // Sets the project's look; the recording's cursor events go to `events`.
    std::function<void(EditProject&, std::vector<CursorEvent>& events)> set;
    QSize source = {1920, 1080};
    double time = 1.0;
    bool camera = false;
    bool overlayBox = false;  // what the overlays draw is worth comparing on its own
};

// Five fixed looks are followed by one key_caps_and_bubble look per corner, nine in all. The four
// bubble looks share one name and differ only by corner, in the loop's order.
inline std::vector<Look> looks() {
    std::vector<Look> looks = {
        {"gradient_45",
         [](EditProject& p, std::vector<CursorEvent>&) {
             noCursor(p);
             p.appearanceSettings.backgroundStyle = BackgroundStyle::gradient;
             p.appearanceSettings.gradientPresetIndex = 1;  // 45°
             p.appearanceSettings.padding = 0.08;
             p.appearanceSettings.shadowEnabled = true;
             p.appearanceSettings.cornerRadius = 30;
         }},
        {"wallpaper_animated",
         [](EditProject& p, std::vector<CursorEvent>&) {
             noCursor(p);
             p.appearanceSettings.backgroundStyle = BackgroundStyle::wallpaper;
             p.appearanceSettings.animateBackground = true;
             p.appearanceSettings.padding = 0.05;
         }},
        {"blur",
         [](EditProject& p, std::vector<CursorEvent>&) {
             noCursor(p);
             p.appearanceSettings.backgroundStyle = BackgroundStyle::blur;
             p.appearanceSettings.padding = 0.1;
         }},
        {"panning_cursor_ripple",
         [](EditProject& p, std::vector<CursorEvent>& events) {
             // The cursor stays on with smoothing none, so it is drawn at its raw place. The left
             // click at 1.1 is 0.1 s old at the composing time 1.2, so its ripple is still alive.
             p.appearanceSettings.backgroundStyle = BackgroundStyle::solidCustom;
             p.cursorSettings.showCursor = true;
             p.cursorSettings.cursorStyle = CursorStyle::circle;
             p.cursorSettings.cursorSize = 40;
             p.cursorSettings.showClickEffect = true;
             p.cursorSettings.smoothingPreset = CursorSmoothingPreset::none;
             ZoomKeyframe k = keyframe(Rect(200, 200, 960, 540));
             k.waypoints = {ZoomWaypoint{2.0, 1300, 600}};
             p.keyframes = {k};
             events = {event(0, 700, 500), event(1.1, 760, 540, CursorEventType::leftClick), event(1.3, 800, 560)};
         },
         {1920, 1080},
         1.2,
         false,
         true},
        {"zoomed_4_3_source",
         [](EditProject& p, std::vector<CursorEvent>&) {
             noCursor(p);
             p.appearanceSettings.backgroundStyle = BackgroundStyle::solidBlack;
             p.keyframes = {keyframe(Rect(400, 300, 800, 600))};
         },
         {1600, 1200}},
    };
    for (CameraPosition corner :
         {CameraPosition::bottomRight, CameraPosition::bottomLeft, CameraPosition::topRight, CameraPosition::topLeft}) {
        looks.push_back({"key_caps_and_bubble",
                         [corner](EditProject& p, std::vector<CursorEvent>& events) {
                             noCursor(p);
                             p.appearanceSettings.backgroundStyle = BackgroundStyle::solidWhite;
                             p.cursorSettings.showKeystrokes = true;
                             p.cursorSettings.keystrokeSize = KeystrokeSize::large;
                             p.cameraSettings.enabled = true;
                             p.cameraSettings.position = corner;
                             p.cameraSettings.sizeFraction = 0.3;
                             // All three key presses come before the composing time 1.0.
                             events = {key(0.5, "s", 0x100000), key(0.7, "Return"), key(0.9, "k", 0x60000)};
                         },
                         {1920, 1080},
                         1.0,
                         true,
                         true});
    }
    return looks;
}

// `image` in yuv420p, as the encoder takes it (its alpha dropped).
inline VideoFrame toYuv(const QImage& image) {
    // The image's 32-bit pixels are read as BGRA with its own row stride. EXPECT_TRUE only records
    // a failed conversion, so the frame is returned either way.
    VideoFrame yuv = VideoFrame::allocate(image.width(), image.height(), PixelFormat::yuv420p);
    FrameConverter converter;
    EXPECT_TRUE(converter.convertBgra(image.constBits(), static_cast<int>(image.bytesPerLine()), image.width(),
                                      image.height(), yuv));
    return yuv;
}

// copy() gives the returned image its own pixels, which stay valid after bgra goes out of scope.
inline QImage toImage(const VideoFrame& yuv) {
    VideoFrame bgra = VideoFrame::allocate(yuv.width(), yuv.height(), PixelFormat::bgra);
    FrameConverter converter;
    EXPECT_TRUE(converter.convert(yuv, bgra));
    return bgra.wrapAsOpaqueImage().copy();
}

}  // namespace composition_looks
