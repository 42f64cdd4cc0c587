// Builds one finished export frame: the zoom crop of the frame's output time,
// the background with the placed content, then cursor, click ripple, key caps
// and camera bubble, bottom to top. Each compose thread of an export owns one
// (its renderers keep caches and per-frame state and are not shared).
#pragma once

#include <optional>
#include <vector>

#include <QImage>

#include "export/background_renderer.h"
#include "export/camera_bubble_compositor.h"
#include "export/cursor_renderer.h"
#include "model/geometry.h"
#include "model/zoom_keyframe.h"
#include "platform/media/video_frame.h"

class YuvCanvas;

struct ExportCompositionSetup {
    std::vector<ZoomKeyframe> keyframes;  // output time
    double sourceWidth = 0;               // W
    double sourceHeight = 0;              // H
    Size outputSize;                      // outW x outH
    double keystrokeDisplayDuration = 2.5;
    // outputSize ÷ the export's size when a frame is drawn at another size (the
    // preview); the ripple's fixed lengths follow it.
    double drawingScale = 1;
};

class ExportFrameComposer {
public:
    ExportFrameComposer(ExportCompositionSetup setup, BackgroundRenderer background, CursorRenderer cursor,
                        std::optional<CameraOverlayRenderer> camera);

    // Draws the frame for `frame` (the whole source frame) at output time `out`
    // into `target` (an output-sized kCompositeFormat image, reused). `camera` is
    // the camera picture of this frame, or a null image for none.
    void compose(QImage& target, const QImage& frame, double out, const QImage& camera);
    // The same with the camera bubble already made by cameraBubble() (of this composer
    // or another of the same export): none draws no bubble.
    void compose(QImage& target, const QImage& frame, double out, const std::optional<PlacedImage>& bubble);
    // The placed bubble for a camera picture; none without a camera or for a null image.
    std::optional<PlacedImage> cameraBubble(const QImage& camera) const;
    // The same frame drawn straight into a yuv420p canvas of the output size from the
    // decoded yuv420p picture `frame`, as the export writes it (the pictures agree
    // with the BGRA ones to a level or two).
    void compose(YuvCanvas& target, const VideoFrame& frame, double out, const std::optional<PlacedImage>& bubble);

    // The time the animated wallpaper is drawn at instead of each frame's output time
    // (the preview animates it on the wall clock); none: the output time, as exported.
    void setWallpaperTime(std::optional<double> seconds) { wallpaperTime_ = seconds; }

    // The crop and zoom of the last composed frame (for tests and logs).
    const Rect& lastCrop() const { return lastCrop_; }
    double lastZoom() const { return lastZoom_; }
    // Where the last composed frame put its content (output pixels, y up): a point p
    // of lastCrop() landed at lastContentOffset() + lastContentScale() x (p - crop
    // origin), inside lastContentRect(). The preview maps clicks back with these.
    double lastContentScale() const { return background_.contentScale(); }
    Point lastContentOffset() const { return background_.contentOffset(); }
    Rect lastContentRect() const { return background_.contentRect(); }

private:
    // The crop of output time `out`; sets lastCrop() and lastZoom().
    Rect cropFor(double out);
    // The layers over the content at `out` (after the background placed it), bottom to
    // top: cursor, click ripple, key caps, camera bubble.
    void overlays(double out, const Rect& crop, const std::optional<PlacedImage>& bubble,
                  std::vector<PlacedImage>& layers);

    ExportCompositionSetup setup_;
    BackgroundRenderer background_;
    CursorRenderer cursor_;
    std::optional<CameraOverlayRenderer> camera_;
    Rect lastCrop_;
    double lastZoom_ = 1;
    std::optional<double> wallpaperTime_;
    std::vector<PlacedImage> layers_;
    QImage layerScratch_;  // a layer at a fraction of a pixel, drawn before it is laid on a yuv420p canvas
};
